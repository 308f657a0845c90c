#pragma once

#include <QByteArray>

// Small replies written by hand for what the captured ones do not show.

inline const QByteArray NotAuthorized12 = R"(<?xml version="1.0"?>
<env:Envelope xmlns:env="http://www.w3.org/2003/05/soap-envelope" xmlns:e="http://www.onvif.org/ver10/error">
 <env:Body><env:Fault>
  <env:Code><env:Value>env:Sender</env:Value>
   <env:Subcode><env:Value>e:NotAuthorized</env:Value></env:Subcode></env:Code>
  <env:Reason><env:Text xml:lang="en">Sender not Authorized</env:Text></env:Reason>
 </env:Fault></env:Body></env:Envelope>)";

// The shape of the onvif package's Error.xml with straight quotes and real values: the envelope prefix
// undeclared, two nested subcodes, texts on lines of their own.
inline const QByteArray NestedSubcodesUndeclared = R"(<?xml version="1.0" ?>
<SOAP-ENV:Envelope xmlns:soapenv="http://www.w3.org/2003/05/soap-envelope" xmlns:ter="http://www.onvif.org/ver10/error">
 <SOAP-ENV:Body><SOAP-ENV:Fault>
  <SOAP-ENV:Code>
   <SOAP-ENV:Value>
    SOAP-ENV:Sender
   </SOAP-ENV:Value>
   <SOAP-ENV:Subcode><SOAP-ENV:Value>
     ter:InvalidArgVal
    </SOAP-ENV:Value>
    <SOAP-ENV:Subcode><SOAP-ENV:Value>ter:NoProfile</SOAP-ENV:Value></SOAP-ENV:Subcode>
   </SOAP-ENV:Subcode>
  </SOAP-ENV:Code>
  <SOAP-ENV:Reason><SOAP-ENV:Text xml:lang="en">
    Profile token unknown
  </SOAP-ENV:Text></SOAP-ENV:Reason>
  <SOAP-ENV:Node>http://www.w3.org/2003/05/soap-envelope/node/ultimateReceiver</SOAP-ENV:Node>
  <SOAP-ENV:Detail><SOAP-ENV:Text>fault detail</SOAP-ENV:Text></SOAP-ENV:Detail>
 </SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>)";

inline const QByteArray ActionFailed11 = R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">
 <s:Body><s:Fault><faultcode>s:Server</faultcode><faultstring>Stop not supported</faultstring></s:Fault></s:Body>
</s:Envelope>)";

// The PTZ status with other prefixes, the schema as the default namespace, and a decoy: an element
// with the usual prefix but another namespace must not be read.
inline const QByteArray StatusOtherPrefixes = R"(<x:Envelope xmlns:x="http://www.w3.org/2003/05/soap-envelope">
 <x:Body>
  <tptz:GetStatusResponse xmlns:tptz="urn:not-ptz"><tptz:PTZStatus/></tptz:GetStatusResponse>
  <p:GetStatusResponse xmlns:p="http://www.onvif.org/ver20/ptz/wsdl" xmlns="http://www.onvif.org/ver10/schema">
   <p:PTZStatus><Position><PanTilt x="0.25" y="-1"/><Zoom x="1e-1"/></Position>
    <MoveStatus><PanTilt>MOVING</PanTilt></MoveStatus></p:PTZStatus>
  </p:GetStatusResponse>
 </x:Body></x:Envelope>)";

inline const QByteArray ProfilesFirstWithoutPtz = R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"
 xmlns:trt="http://www.onvif.org/ver10/media/wsdl" xmlns:tt="http://www.onvif.org/ver10/schema"><s:Body>
 <trt:GetProfilesResponse>
  <trt:Profiles token="sub"><tt:Name>sub</tt:Name></trt:Profiles>
  <trt:Profiles token="ptz1"><tt:Name>P &amp; T</tt:Name><tt:PTZConfiguration token="c"/></trt:Profiles>
  <trt:Profiles><tt:Name>no token</tt:Name></trt:Profiles>
 </trt:GetProfilesResponse></s:Body></s:Envelope>)";

inline const QByteArray ProbeMatchEncodedName = R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope"
 xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery">
 <e:Body><d:ProbeMatches><d:ProbeMatch>
  <w:EndpointReference><w:Address>urn:uuid:1</w:Address></w:EndpointReference>
  <d:Types>dn:NetworkVideoTransmitter</d:Types>
  <d:Scopes> onvif://www.onvif.org/hardware/PTZ%2020X
   onvif://www.onvif.org/name/Stage%20Left%C3%A9 </d:Scopes>
  <d:XAddrs>http://127.0.0.5:8080/onvif/device_service http://[::1]/onvif/device_service</d:XAddrs>
 </d:ProbeMatch></d:ProbeMatches></e:Body></e:Envelope>)";
