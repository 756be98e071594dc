#pragma once
// Preferences store: typed values (float, bool, text) under wide keys, kept
// per user in one file, "$XDG_CONFIG_HOME/Velmora/VLOne/preferences"
// ($XDG_CONFIG_HOME defaults to ~/.config). Each set writes the whole file
// through at once, atomically (temporary file, flush, rename), so the store
// is readable after a crash. Gets read the file afresh.
//
// Getters return false and leave the out value untouched when the key holds
// no value. Setters return false when the store could not be written.
// The key "PassHash" is refused: password hashes never go into this file.
// Safe to call from several threads (one lock around each call).

#include <string>

bool prefsSetFloat(const std::wstring& key, float value);
bool prefsGetFloat(const std::wstring& key, float& value);
bool prefsSetBool(const std::wstring& key, bool value);
bool prefsGetBool(const std::wstring& key, bool& value);
bool prefsSetString(const std::wstring& key, const std::wstring& value);
// A stored text is given up to its first zero character.
bool prefsGetString(const std::wstring& key, std::wstring& value);
// Removes a key; true when it was absent or is now removed.
bool prefsRemove(const std::wstring& key);
// The file that holds the store (narrow path).
std::string prefsFilePath();
