#pragma once

#include "web/http/httprequestparser.h"

// What one client may cost the server. The times are parameters so tests need not wait for them.
struct HttpLimits
{
    int maxHeaderBytes = HttpRequestParser::kDefaultMaxHeaderBytes;
    int maxBodyBytes = HttpRequestParser::kDefaultMaxBodyBytes;
    // When every place is taken, or a client holds all of its own, the connection idle the longest
    // (no request since, a slow one included) is closed for the new one; with none idle, 503.
    int maxConnections = 256;
    int maxConnectionsPerClient = 32;
    // From the connection's start, or a request's first byte, to its complete header block.
    int requestTimeoutMs = 10 * 1000;
    int idleTimeoutMs = 60 * 1000;
    // After the last answer, how long unread input is still drained so the answer is not lost to a reset.
    int lingerMs = 2 * 1000;
    // Responses waiting to be sent beyond which pipelined requests wait.
    int outputHighWater = 64 * 1024;
};
