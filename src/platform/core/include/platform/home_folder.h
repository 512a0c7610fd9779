#pragma once
// The user's home folder as the password database names it (stored form, backslashes), the
// configuration folder below it, and the hook through which blocking calls let the thread's messages run.
#include <string>

namespace plat {
// The user's home folder from the password database (stored form); empty when unknown.
std::string GetHomeFolder();
// Tests: resolve the user's folders below this host folder instead (empty: back to the home folder).
void SetHomeFolderForTests(const std::string& hostFolder);
// The user's configuration folder (home + "\.config"), the one the registry store lives in.
std::string GetUserConfigFolder();
// Where a blocking call with message pumping lets the thread's messages (identifiers up to
// `lastMessageId`) run. Does nothing until the UI run loop installs its pump.
void PumpThreadMessages(unsigned lastMessageId);
void SetThreadMessagePump(void (*pump)(unsigned lastMessageId));
}  // namespace plat
