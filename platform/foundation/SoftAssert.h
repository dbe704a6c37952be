#pragma once

// A check of something that must always hold, for code where user data is live: when it
// fails, the failure is logged and the caller recovers (JM_SOFT_ASSERT gives false). Under
// tests it is fatal, so that a broken invariant cannot pass unseen.
//
//     if (!JM_SOFT_ASSERT(index < 64))
//         return {};
#define JM_SOFT_ASSERT(condition)                                                                  \
    (static_cast<bool>(condition) ? true : SoftAssert::failed(#condition, __FILE__, __LINE__))

namespace SoftAssert {

// Makes a failed check abort the program (the tests' main turns this on).
void setFatal(bool fatal);
bool isFatal();
// Logs the failed check; aborts when fatal; otherwise gives false.
bool failed(const char *condition, const char *file, int line);

} // namespace SoftAssert
