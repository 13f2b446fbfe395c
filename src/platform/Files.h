// The files a switch names: a folder's listing and a file put in place of another, as each
// system does them. posix/ and win32/ each implement this header; the build links one.
// The C library's own streams (fopen) read and write the files themselves.
#pragma once

#include <string>
#include <vector>

// The names of the regular files in folder, in no order. False, with the system's words for
// why in why, when the folder cannot be read.
bool RegularFilesIn(const std::string& folder, std::vector<std::string>& names, std::string& why);

// The path of name inside folder, with the system's separator.
std::string PathInFolder(const std::string& folder, const std::string& name);

// Puts the file at from in place of the one at to, in one step: a reader sees the old file
// or the new, never neither. Empty, or the system's words for why not.
std::string PutFileInPlace(const std::string& from, const std::string& to);
