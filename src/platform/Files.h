// The files a switch names: a folder's listing, a folder made, and a file written whole in
// place of another, as each system does them. posix/ and win32/ each implement this header;
// the build links one. The C library's own streams (fopen) read the files themselves.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The names of the regular files in folder, in no order. False, with the system's words for
// why in why, when the folder cannot be read.
bool RegularFilesIn(const std::string& folder, std::vector<std::string>& names, std::string& why);

// The path of name inside folder, with the system's separator.
std::string PathInFolder(const std::string& folder, const std::string& name);

// The folder path is in, as written, without a separator at its end unless it is the root;
// empty for a bare name (the current folder).
std::string FolderOf(const std::string& path);

// What stands at a path, the link itself where it is one.
enum class PathKind { Missing, File, Folder, Link, Device, Pipe, Socket, Other };

// Opens path to read it, through a link as any reader would, when it is a regular file: a
// named pipe, device or folder is refused with Found saying which, without waiting on a pipe
// that has no writer. The stream, or null with Found (Missing for the system's refusal, whose
// words go to why).
std::FILE* OpenFileToRead(const std::string& path, PathKind& found, std::string& why);

// Where putting a file in place stopped: Done, or the step that failed.
enum class PlaceStep { Done, NotAFile, Create, Write, PutInPlace };

struct PlaceOutcome {
  PlaceStep Failed = PlaceStep::Done;
  PathKind Found = PathKind::Missing;  // for NotAFile: what stands at the path
  std::string Why;                     // for Create, Write and PutInPlace: the system's words
};

// Puts bytes at path as one file, in one step: a reader sees the old file or the new, never
// neither nor a part. Anything at path but a regular file (a link, folder, device, pipe,
// socket; on Windows also a reparse point) is refused as NotAFile before anything is written,
// and left as it was. Otherwise the bytes go to a new file of a unique name in path's folder
// (a name of its own, never path's with more added, so any name the system takes for path
// works), created exclusively and never through a link, with the permission bits of the file
// it replaces (a new file: its owner's alone, under the umask; on Windows, what the folder
// gives), flushed to the disk, then renamed over path. Saves of one path at once each
// succeed, and the file is one of them whole. On any failure the new file is removed and
// path is as it was; Create covers a path whose folder or kind cannot be told.
PlaceOutcome PutFileInPlace(const std::string& path, const std::string& bytes);

// Makes folder for its owner alone (0700; on Windows, what its parent gives). True, with made
// false, when a folder is there already; false, with the system's words in why, when it
// cannot be made (its own parent is missing, say).
bool MakePrivateFolder(const std::string& folder, bool& made, std::string& why);

// Removes folder when it is empty, and nothing else: undoes MakePrivateFolder when what was
// to go in it failed.
void RemoveEmptyFolder(const std::string& folder);
