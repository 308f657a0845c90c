/* Browser remote: polls the application's API twice a second and sends one GET per action.
 * Every name that comes from the server is put on the page as text, never as markup. */
(function ($) {
    'use strict';

    var POLL_MS = 500;
    var STOP_DELAY_MS = 500;
    // The pad buttons are told apart by their tooltips.
    var CONTROL_METHODS = {
        'Pan Right': 0, 'Pan Left': 1, 'Tilt Up': 2, 'Tilt Down': 3, 'Move Home': 4,
        'Focus In': 5, 'Focus Out': 6, 'Zoom In': 7, 'Zoom Out': 8
    };
    // What each pad button needs the camera to do (the "can" of the camera's information).
    var CONTROL_NEEDS = {
        'Pan Right': 'panTilt', 'Pan Left': 'panTilt', 'Tilt Up': 'panTilt', 'Tilt Down': 'panTilt',
        'Move Home': 'home', 'Focus In': 'focus', 'Focus Out': 'focus', 'Zoom In': 'zoom', 'Zoom Out': 'zoom'
    };
    // obs-websocket reads decibels below -100 as silence; -Infinity has no JSON or number form.
    var OBS_SILENT_DB = -200;

    var cam = {initialised: false, camIndex: null, focusAuto: null, presets: [], camId: ''};
    var vmix = {initialised: false, inputs: [], masterVolume: 0, masterVolumeMuted: false};
    var obs = {initialised: false, sources: [], transitions: [], currentTransition: ''};
    var inFlight = {};

    // Parameters are form-encoded, but a space goes as %20: the server takes "+" literally, so
    // "Stage Left" would arrive as "Stage+Left". A real "+" is sent as %2B either way.
    function query(params) {
        return $.param(params || {}).replace(/\+/g, '%20');
    }

    // The server puts the API key into the page it serves; every call carries it, which a page of
    // another site cannot do.
    var API_KEY = $('meta[name=camvela-key]').attr('content') || '';

    // A refused or failed request changes nothing; the next poll tries again.
    function api(route, params, onOk) {
        return $.ajax({url: route, method: 'GET', data: query(params), dataType: 'json', timeout: 5000,
            headers: {'X-Camvela-Key': API_KEY}})
            .done(function (reply) {
                if (reply && reply.status === 'OK' && onOk)
                    onOk(reply);
            });
    }

    // A poll of a route waits for its previous answer, so a slow server does not pile requests up.
    function poll(route, onOk) {
        if (inFlight[route])
            return;
        inFlight[route] = true;
        api(route, {}, onOk).always(function () { inFlight[route] = false; });
    }

    function setMic($icon, muted) {
        $icon.toggleClass('fa-microphone-slash', !!muted).toggleClass('fa-microphone', !muted);
    }

    function option(value, text) {
        return $('<option>').val(String(value)).text(String(text));
    }

    // ---- Cameras ----

    function selectCameraButton(index) {
        $('input[name=cameras]').prop('checked', false).parent().removeClass('active');
        if (index >= 0 && index < 8)
            $('#camera' + (index + 1)).prop('checked', true).parent().addClass('active');
    }

    function drawPresetTiles() {
        var now = Date.now();
        for (var n = 1; n <= 6; ++n) {
            var name = cam.presets[n - 1];
            $('#presetBtnText' + n).text(name === undefined ? '' : String(name));
            // A new time each draw makes the browser fetch the snapshot anew.
            $('#presetBtnBack' + n).attr('src', '/assets?_type=preset&_name='
                + encodeURIComponent(cam.camId + '_preset' + n + '.jpg') + '&_time=' + now);
        }
    }

    function samePresets(a, b) {
        if (!a || !b || a.length !== b.length)
            return false;
        for (var i = 0; i < a.length; ++i) {
            if (a[i] !== b[i])
                return false;
        }
        return true;
    }

    function applyCamInfo(reply) {
        var initialising = !cam.initialised;
        var presets = $.isArray(reply.presets) ? reply.presets : [];
        var changed = initialising || reply.camIndex !== cam.camIndex || !!reply.focusAuto !== cam.focusAuto;
        var presetsChanged = !samePresets(presets, cam.presets);
        cam.initialised = true;
        cam.camIndex = reply.camIndex;
        cam.presets = presets;
        cam.camId = reply.camId ? String(reply.camId) : '';
        cam.focusAuto = !!reply.focusAuto;
        if (changed) {
            selectCameraButton(cam.camIndex);
            $('#focusAuto').prop('checked', cam.focusAuto);
        }
        if (changed || presetsChanged)
            drawPresetTiles();
        showLinksAndTally($.isArray(reply.links) ? reply.links : [], $.isArray(reply.tally) ? reply.tally : []);
        applyCapabilities(reply.can);
    }

    // Only what the current camera can do is offered; without the information everything is.
    function applyCapabilities(can) {
        var able = function (key) { return !can || can[key] !== false; };
        $('.btn-ctrl').each(function () {
            var need = CONTROL_NEEDS[$(this).attr('title')];
            var off = need !== undefined && !able(need);
            $(this).toggleClass('disabled', off).attr('aria-disabled', off ? 'true' : 'false');
        });
        $('#focusAuto').prop('disabled', !able('autoFocus'));
        $('#setPreset').prop('disabled', !able('store'));
        if (!able('store') && $('#setPreset').is(':checked'))
            $('#callPreset').prop('checked', true);
        $('.preset-tile').toggleClass('disabled', !able('recall') && !able('store'));
    }

    // The window's light marks: a shape for each state, so colour is never the only sign.
    var lightMarks = {idle: '\u25CB', connecting: '\u25D4', connected: '\u25CF', notResponding: '\u25B2',
        reconnecting: '\u21BB', unreachable: '\u2716', loginRefused: '\u26A0'};
    var cameraNames = {};

    // The button keeps the camera's name as its tooltip; its light says the link and the tally.
    function cameraTitle(n) {
        var $label = $('#camera' + n).parent();
        $label.attr('title', cameraNames[n] === undefined ? 'Camera #' + n : cameraNames[n]);
        var parts = [];
        var link = $label.data('linkText');
        if (link)
            parts.push(String(link));
        var tally = $label.data('tally');
        if (tally === 'program' || tally === 'preview')
            parts.push('on ' + tally);
        $label.children('.cam-light').attr('title', parts.join(', '));
    }

    function showLinksAndTally(links, tally) {
        for (var n = 1; n <= 8; ++n) {
            var $label = $('#camera' + n).parent();
            var link = links[n - 1] || {};
            var state = typeof link.state === 'string' ? link.state : '';
            var $mark = $label.children('.cam-light');
            if (!$mark.length)
                $mark = $('<span class="cam-light"></span>').appendTo($label);
            $mark.text(lightMarks.hasOwnProperty(state) ? lightMarks[state] : '')
                .attr('class', 'cam-light cam-light-' + (state.replace(/[^A-Za-z]/g, '') || 'none'));
            $label.data('linkText', typeof link.text === 'string' ? link.text : '');
            var on = tally[n - 1] === 'program' || tally[n - 1] === 'preview' ? tally[n - 1] : '';
            $label.data('tally', on).toggleClass('tally-program', on === 'program')
                .toggleClass('tally-preview', on === 'preview');
            cameraTitle(n);
        }
    }

    function setCameraTooltip(n, name) {
        cameraNames[n] = String(name);
        cameraTitle(n);
    }

    function fillCameraDialog(reply) {
        var devices = $.isArray(reply.usbDevices) ? reply.usbDevices : [];
        var list = $.isArray(reply.camList) ? reply.camList : [];
        for (var i = 0; i < list.length && i < 8; ++i) {
            var n = i + 1;
            var entry = list[i] || {};
            var isUsb = entry.isUsbCam === true || entry.isUsbCam === 'true' || entry.isUsbCam === 1;
            var camId = entry.camId === undefined ? '' : String(entry.camId);
            var name = entry.camName === undefined ? '' : String(entry.camName);
            $('#camera' + n + 'id').val(isUsb ? '0.0.0.0' : camId);
            $('#camera' + n + 'Name').val(name);
            var transport = ['udp', 'udpraw', 'serial'].indexOf(entry.transport) >= 0 ? entry.transport : 'tcp';
            $('#camera' + n + 'transport').val(transport);
            // A serial camera's place on its line goes back as it came: the page has no fields for it.
            $('#camera' + n + 'id').data('serial', transport === 'serial'
                ? {serialAddress: Number(entry.serialAddress) || 1, serialBaud: Number(entry.serialBaud) || 9600} : null);
            var onvif = entry.protocol === 'onvif';
            $('#camera' + n + 'onvifPort').val(onvif && entry.onvifPort ? String(entry.onvifPort) : '80');
            $('#camera' + n + 'onvifUser').val(onvif && entry.onvifUser !== undefined ? String(entry.onvifUser) : '');
            // The password never comes back; empty keeps the stored one.
            $('#camera' + n + 'onvifPassword').val('')
                .attr('placeholder', onvif && entry.hasPassword ? 'stored (type to replace)' : '');
            setCameraTooltip(n, name);
            var $select = $('#camera' + n + 'usbdev').empty();
            var listed = false;
            $.each(devices, function (_, device) {
                $select.append(option(device, device));
                listed = listed || String(device) === camId;
            });
            // A camera that is unplugged now keeps its name in the list, so saving does not swap it.
            if (isUsb && camId !== '' && !listed)
                $select.append(option(camId, camId));
            if (isUsb)
                $select.val(camId);
            $('#camera' + n + (isUsb ? 'usb' : onvif ? 'onvif' : 'ip')).prop('checked', true);
        }
    }

    function saveCameraSettings() {
        var list = [];
        for (var n = 1; n <= 8; ++n) {
            var isUsb = $('#camera' + n + 'usb').is(':checked');
            var isOnvif = $('#camera' + n + 'onvif').is(':checked');
            var name = $('#camera' + n + 'Name').val();
            var camId = isUsb ? ($('#camera' + n + 'usbdev').val() || '') : $('#camera' + n + 'id').val();
            var transport = $('#camera' + n + 'transport').val() || 'tcp';
            var entry = {isUsb: isUsb, name: name, camId: camId, transport: transport};
            if (transport === 'serial' && !isUsb && !isOnvif) {
                var serial = $('#camera' + n + 'id').data('serial') || {serialAddress: 1, serialBaud: 9600};
                entry.serialAddress = serial.serialAddress;
                entry.serialBaud = serial.serialBaud;
            }
            if (isOnvif) {
                entry.protocol = 'onvif';
                entry.onvifPort = Number($('#camera' + n + 'onvifPort').val()) || 80;
                entry.onvifUser = $('#camera' + n + 'onvifUser').val();
                var password = $('#camera' + n + 'onvifPassword').val();
                if (password !== '')
                    entry.onvifPassword = password;
            }
            list.push(entry);
            setCameraTooltip(n, name);
        }
        api('/cam/saveSettings', {camList: JSON.stringify(list)}, function () {
            hideDialog('#camSettingModal');
        });
    }

    // Bootstrap ignores a hide asked for while a dialog still fades in (a quick Close, a fast reply):
    // such a hide is done as soon as the dialog is shown.
    function hideDialog(selector) {
        var dialog = $(selector);
        if (dialog.data('opening'))
            dialog.data('hideWanted', true);
        else
            dialog.modal('hide');
    }

    function bindDialogs() {
        $('.modal').on('show.bs.modal', function () {
            $(this).data('opening', true).data('hideWanted', false);
        }).on('shown.bs.modal', function () {
            var dialog = $(this);
            dialog.data('opening', false);
            if (dialog.data('hideWanted')) {
                dialog.data('hideWanted', false);
                dialog.modal('hide');
            }
        });
        $('.modal [data-dismiss="modal"]').on('click', function () {
            var dialog = $(this).closest('.modal');
            if (dialog.data('opening'))
                dialog.data('hideWanted', true);
        });
    }

    function bindCamera() {
        $('input[name=cameras]').on('click', function () {
            var n = Number(this.id.replace('camera', ''));
            selectCameraButton(n - 1);
            api('/cam/connect', {camNum: n - 1});
        });

        $('.btn-ctrl').on('click', function () {
            var method = CONTROL_METHODS[$(this).attr('title')];
            if (method === undefined || $(this).hasClass('disabled'))
                return;
            api('/cam/control', {
                controlMethod: method,
                panSpeed: $('#panSpeed').val(),
                tiltSpeed: $('#tiltSpeed').val(),
                zoomSpeed: $('#zoomSpeed').val(),
                focusSpeed: $('#focusSpeed').val()
            }, function () {
                setTimeout(function () { api('/cam/stopControl', {controlMethod: method}); }, STOP_DELAY_MS);
            });
        });

        $('#focusAuto').on('change', function () {
            api('/cam/focusAuto', {focusAuto: this.checked ? 'true' : 'false'});
        });

        $('.preset-tile').on('click', function () {
            if ($(this).hasClass('disabled'))
                return;
            var n = Number($(this).attr('data-preset'));
            if ($('#setPreset').is(':checked')) {
                $('#presetNum').val(String(n));
                $('#presetName').val($('#presetBtnText' + n).text());
                $('#presetSettingError').prop('hidden', true).text('');
                $('#presetSettingModal').modal('show');
            } else {
                api('/cam/recallPreset', {presetNum: n, callSpeed: $('#presetSpeed').val()});
            }
        });

        $('#sendSetPresetRequestBtn').on('click', function () {
            api('/cam/setPreset', {
                presetNum: $('#presetNum').val(),
                presetName: $('#presetName').val(),
                isUploadImage: false
            }, function () {
                $('#callPreset').prop('checked', true);
                hideDialog('#presetSettingModal');
            }).done(function (reply) {
                // Not stored: the dialog stays, saying why.
                if (reply && reply.status !== 'OK')
                    $('#presetSettingError').text(String(reply.msg || 'The preset was not stored.')).prop('hidden', false);
            });
        });

        // The chosen picture is only shown here; nothing uploads it.
        $('#presetImagePreview').on('click', function () {
            if ($('#useUploadedImage').is(':checked'))
                $('#chooseImage').trigger('click');
        });
        $('#chooseImage').on('change', function () {
            var file = this.files && this.files[0];
            if (file)
                $('#presetImagePreview').attr('src', URL.createObjectURL(file));
        });

        $('#camSettingBtn').on('click', function () {
            $('#camSettingModal').modal('show');
            api('/cam/settings', {}, fillCameraDialog);
        });
        $('#refreshCam').on('click', function () {
            api('/cam/settings', {}, function (reply) {
                fillCameraDialog(reply);
                selectCameraButton(cam.camIndex);
                drawPresetTiles();
            });
        });
        $('#saveCamSettingsBtn').on('click', saveCameraSettings);
    }

    // ---- vMix ----

    // vMix reports volume on a cubic-ish scale; the slider shows its fourth root of a million times it.
    function vmixPosition(volume) {
        var v = parseFloat(volume);
        if (!isFinite(v) || v <= 0)
            return 0;
        return Math.min(100, Math.pow(v * 1e6, 0.25));
    }

    function selectedVmixInput() {
        return vmix.inputs[Number($('#sourceListVMix').val())];
    }

    function showVmixSource() {
        var input = selectedVmixInput();
        var $slider = $('#sourceVolumeVMix');
        if (!input) {
            $slider.val(0).prop('disabled', true);
            setMic($('#muteVolumeVMix'), false);
            return;
        }
        var noAudio = input.inputVolume === undefined || input.inputVolume === null || input.inputVolume === '';
        $slider.prop('disabled', noAudio).val(noAudio ? 0 : vmixPosition(input.inputVolume));
        setMic($('#muteVolumeVMix'), input.inputVolumeMuted);
    }

    function rebuildVmix() {
        var $sources = $('#sourceListVMix');
        var $preview = $('#previewVMix');
        var source = $sources.val();
        var preview = $preview.val();
        $sources.empty();
        $preview.empty();
        $.each(vmix.inputs, function (i, input) {
            $sources.append(option(i, input.inputName));
            $preview.append(option(i, input.inputName));
        });
        if (source !== null && source < vmix.inputs.length)
            $sources.val(source);
        if (preview !== null && preview < vmix.inputs.length)
            $preview.val(preview);
        showVmixSource();
        $('#masterVolumeVMix').val(vmixPosition(vmix.masterVolume));
        setMic($('#muteMasterVolumeVMix'), vmix.masterVolumeMuted);
    }

    function applyVmixStatus(reply) {
        vmix.inputs = $.isArray(reply.inputs) ? reply.inputs : [];
        vmix.masterVolume = reply.masterVolume;
        vmix.masterVolumeMuted = !!reply.masterVolumeMuted;
        if (!vmix.initialised) {
            vmix.initialised = true;
            rebuildVmix();
        }
        $('#vmixStreamingStatus').text(reply.isStreaming ? 'Streaming...' : 'No Streaming...');
        $('#vmixRecordingStatus').text(reply.isRecording ? 'Recording...' : 'No Recording...');
        $('#vmixPlayListStatus').text(reply.isPlayListOn ? 'PlayList On...' : 'PlayList Off...');
        setMic($('#muteMasterVolumeVMix'), vmix.masterVolumeMuted);
        var input = selectedVmixInput();
        setMic($('#muteVolumeVMix'), input && input.inputVolumeMuted);
    }

    function bindVmix() {
        $('#refreshSourceVMix').on('click', rebuildVmix);
        $('#sourceListVMix').on('change', showVmixSource);
        $('#sourceVolumeVMix').on('change', function () {
            var input = selectedVmixInput();
            if (input)
                api('/vmix/sourceVolume', {sourceName: input.inputKey, volume: $(this).val()});
        });
        $('#muteVolumeVMix').on('click', function () {
            var input = selectedVmixInput();
            if (input)
                api('/vmix/sourceMuted', {sourceName: input.inputKey});
        });
        $('#masterVolumeVMix').on('change', function () {
            api('/vmix/masterVolume', {volume: $(this).val()});
        });
        $('#muteMasterVolumeVMix').on('click', function () { api('/vmix/masterMuted'); });
        $('#vmixStream').on('click', function () { api('/vmix/toggleStreaming'); });
        $('#vmixRecord').on('click', function () { api('/vmix/toggleRecording'); });
        $('#vmixPlayList').on('click', function () { api('/vmix/togglePlayList'); });
        $('#refreshTransitionVMix').on('click', function () {
            api('/vmix/transition', {transition: $('#transitionListVMix').val()});
        });
        $('#setPreview').on('click', function () {
            var input = vmix.inputs[Number($('#previewVMix').val())];
            if (input)
                api('/vmix/setPreview', {sourceName: input.inputKey});
        });
        $('#vmixSettingBtn').on('click', function () { $('#vmixSettingModal').modal('show'); });
        // The password is never sent back, so its field stays as the operator left it.
        $('#vmixSettingModal').on('show.bs.modal', function () {
            api('/vmix/settings', {}, function (reply) {
                $('#vmixIPAddr').val(reply.vmixIp);
                $('#vmixPortNum').val(reply.vmixPort);
                $('#vmixUsername').val(reply.vmixId);
            });
        });
        $('#vmixSaveReconnectBtn').on('click', function () {
            api('/vmix/saveReconnect', {
                vmixIp: $('#vmixIPAddr').val(),
                vmixPort: $('#vmixPortNum').val(),
                vmixId: $('#vmixUsername').val(),
                vmixPwd: $('#vmixPassword').val()
            }, function () { hideDialog('#vmixSettingModal'); });
        });
    }

    // ---- OBS ----

    function obsPosition(db) {
        var d = parseFloat(db);
        if (!isFinite(d))
            return 0;
        return Math.max(0, Math.min(100, Math.pow(Math.pow(10, d / 20), 0.25) * 100));
    }

    function obsDecibels(position) {
        var s = Number(position);
        if (!(s > 0))
            return OBS_SILENT_DB;
        return 20 * Math.log10(Math.pow(s / 100, 4));
    }

    function selectedObsSource() {
        return obs.sources[Number($('#sourceListOBS').val())];
    }

    function showObsSource() {
        var source = selectedObsSource();
        $('#sourceVolumeOBS').prop('disabled', !source).val(source ? obsPosition(source.volume) : 0);
        setMic($('#muteVolumeOBS'), source && source.muted);
    }

    function rebuildObsSources() {
        var $list = $('#sourceListOBS');
        var selected = $list.val();
        $list.empty();
        $.each(obs.sources, function (i, source) { $list.append(option(i, source.name)); });
        if (selected !== null && selected < obs.sources.length)
            $list.val(selected);
        showObsSource();
    }

    function rebuildObsTransitions() {
        var $list = $('#transitionListOBS').empty();
        $.each(obs.transitions, function (_, name) { $list.append(option(name, name)); });
        $list.val(String(obs.currentTransition));
    }

    function applyObsStatus(reply) {
        $('#obsStreamingStatus').text(reply.isStreaming ? 'Streaming ...' : 'No Streaming ...');
        $('#obsRecordingStatus').text(reply.isRecording ? 'Recording ...' : 'No Recording ...');
        obs.sources = $.isArray(reply.sources) ? reply.sources : [];
        obs.transitions = $.isArray(reply.transitions) ? reply.transitions : [];
        obs.currentTransition = reply.currentTransition === undefined ? '' : reply.currentTransition;
        if (!obs.initialised) {
            obs.initialised = true;
            rebuildObsSources();
            rebuildObsTransitions();
        }
        var source = selectedObsSource();
        setMic($('#muteVolumeOBS'), source && source.muted);
    }

    function bindObs() {
        $('#refreshSourceOBS').on('click', rebuildObsSources);
        $('#refreshTransitionOBS').on('click', rebuildObsTransitions);
        $('#sourceListOBS').on('change', showObsSource);
        $('#sourceVolumeOBS').on('change', function () {
            var source = selectedObsSource();
            if (source)
                api('/obs/sourceVolume', {sourceName: source.name, volume: obsDecibels($(this).val())});
        });
        $('#muteVolumeOBS').on('click', function () {
            var source = selectedObsSource();
            if (source)
                api('/obs/sourceMuted', {sourceName: source.name});
        });
        $('#obsStream').on('click', function () { api('/obs/toggleStreaming'); });
        $('#obsRecord').on('click', function () { api('/obs/toggleRecording'); });
        $('#transitionListOBS').on('change', function () {
            api('/obs/transition', {transition: $(this).val()});
        });
        $('#obsSettingBtn').on('click', function () { $('#obsSettingModal').modal('show'); });
        $('#obsSettingModal').on('show.bs.modal', function () {
            api('/obs/settings', {}, function (reply) {
                $('#obsIPAddr').val(reply.obsIp);
                $('#obsPortNum').val(reply.obsPort);
            });
        });
        $('#obsSaveReconnectBtn').on('click', function () {
            api('/obs/saveReconnect', {
                obsIp: $('#obsIPAddr').val(),
                obsPort: $('#obsPortNum').val(),
                obsPwd: $('#obsPassword').val()
            }, function () { hideDialog('#obsSettingModal'); });
        });
    }

    // ---- Start ----

    $(function () {
        bindDialogs();
        bindCamera();
        bindVmix();
        bindObs();
        $('#toggleObs').on('change', function () { $('#obsWrapper').toggle(this.checked); });
        $('#toggleVmix').on('change', function () { $('#vmixWrapper').toggle(this.checked); });

        // Until its first answer arrives, each status poll is the initialising one.
        poll('/vmix/status', applyVmixStatus);
        poll('/obs/status', applyObsStatus);
        poll('/cam/getCurrentCamInfo', applyCamInfo);
        api('/cam/settings', {}, fillCameraDialog);

        setInterval(function () {
            poll('/vmix/status', applyVmixStatus);
            poll('/cam/getCurrentCamInfo', applyCamInfo);
            poll('/cam/checkImg', function (reply) {
                if (reply.downloaded === true)
                    drawPresetTiles();
            });
            poll('/obs/status', applyObsStatus);
        }, POLL_MS);
    });
}(jQuery));
