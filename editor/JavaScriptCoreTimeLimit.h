#pragma once

#include <JavaScriptCore/JavaScript.h>

// Declared by JavaScriptCore's private headers, which the distribution does not ship; the
// library exports it, and the build checks at configure time that it links as declared here.
// With no callback a script is stopped once the limit has passed.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void *context);
void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                         JSShouldTerminateCallback callback, void *context);
}
