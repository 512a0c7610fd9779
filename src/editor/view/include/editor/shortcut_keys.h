#pragma once
// The editor's shortcut letters: one key inserts a frequently used component type, and the toolbox
// shows the letter on that type's entry. Both directions read the start-up's fixed table
// (g_shortcutKeys, type id to upper-case letter). Any thread; nothing allocates.
#include <cstdint>
#include <map>

using ShortcutKeyMap = std::map<int32_t, char>;

// The first position from first up to (not including) end whose key is the byte; end when none.
ShortcutKeyMap::const_iterator FindShortcutByKey(ShortcutKeyMap::const_iterator first,
                                                 ShortcutKeyMap::const_iterator end, char key);
// The type id bound to the low 8 bits of the key (a virtual-key code: letters are upper case);
// -1 when none.
int GetTypeForShortcutKey(int key);
// The letter bound to the type id; 0 when none.
char GetShortcutKeyForType(int typeId);
