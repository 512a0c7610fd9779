// Lookups over the shortcut-letter table in both directions.
#include "editor/shortcut_keys.h"

#include "engine/startup.h"

// Walks the table in its iteration order and returns the first entry whose letter equals key. It
// returns end when no entry matches, so callers compare against end.
ShortcutKeyMap::const_iterator FindShortcutByKey(ShortcutKeyMap::const_iterator first,
                                                 ShortcutKeyMap::const_iterator end, char key) {
  for (; first != end; ++first) {
    if (first->second == key) return first;
  }
  return end;
}

int GetTypeForShortcutKey(int key) {
  // Only the low byte of key is compared, so 0x141 looks up the same letter as 0x41.
  const char byte = static_cast<char>(static_cast<unsigned>(key) & 0xFFu);
  auto it = FindShortcutByKey(g_shortcutKeys.begin(), g_shortcutKeys.end(), byte);
  // -1 when no type has this letter.
  return it == g_shortcutKeys.end() ? -1 : it->first;
}

char GetShortcutKeyForType(int typeId) {
  auto it = g_shortcutKeys.find(typeId);
  // 0 when the type has no letter.
  return it == g_shortcutKeys.end() ? 0 : it->second;
}
