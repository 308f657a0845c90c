#pragma once

// Every delay the camera link and the control layer wait on, handed in at construction so tests
// can run them short. The defaults are the production values.
struct CameraTimings
{
    // One status inquiry per tick while connected.
    int pollIntervalMs = 500;
    // An inquiry left unanswered this long counts as a time-out.
    int replyTimeoutMs = 2000;
    // Steps of the preset restore chain.
    int restoreStepMs = 500;
    // Reconnection: first delay, doubling up to the maximum; an attempt that neither succeeds
    // nor fails within the attempt time-out is given up and retried.
    int reconnectFirstDelayMs = 1000;
    int reconnectMaxDelayMs = 10000;
    int reconnectAttemptTimeoutMs = 5000;
    // After the camera refused the user name or password, the next try waits this long: cameras
    // lock an account that fails often. Choosing the camera tries again at once.
    int loginRetryDelayMs = 300000;
    // A connection the camera's address neither accepts nor refuses is given up after this,
    // rather than when the system stops trying (minutes later).
    int connectTimeoutMs = 5000;
    // HTTP requests to the camera (snapshot, device page) are given up after this.
    int httpTimeoutMs = 5000;
    // Cameras that are watched but not current send one light inquiry this often.
    int livenessIntervalMs = 5000;

    // Short values for tests: a slow camera still gets a fair time-out.
    static CameraTimings fast()
    {
        CameraTimings t;
        t.pollIntervalMs = 20;
        t.replyTimeoutMs = 300;
        t.restoreStepMs = 20;
        t.reconnectFirstDelayMs = 50;
        t.reconnectMaxDelayMs = 400;
        t.reconnectAttemptTimeoutMs = 1000;
        t.loginRetryDelayMs = 1000;
        t.connectTimeoutMs = 1000;
        t.httpTimeoutMs = 1000;
        t.livenessIntervalMs = 100;
        return t;
    }
};
