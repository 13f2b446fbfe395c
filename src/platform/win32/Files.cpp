// The files a switch names on Windows: FindFirstFileA, CreateDirectoryA, and a file made with
// CreateFileA (CREATE_NEW) under a name of its own and moved over its target with MoveFileExA,
// in the ANSI code page the command line arrives in. GetLastError stays here.
#include "../Files.h"

#include <io.h>
#include <windows.h>

#include <algorithm>

namespace {

// The system's words for an error code, without the line end it adds.
std::string SystemWords(DWORD code) {
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) --length;
  if (length == 0) return "error " + std::to_string(code);
  return std::string(text, length);
}

// Names are tried until one is free; a folder that holds all of these holds a hostile
// neighbour, and the save stops there.
constexpr int NameTries = 100;
// A reader that has the target open (a load, a virus scanner) keeps it from being replaced for
// a moment: the move is tried again for about half a second.
constexpr int MoveTries = 10;
constexpr DWORD MoveRetryMilliseconds = 50;

PlaceOutcome Failure(PlaceStep step, DWORD code) { return {step, PathKind::Missing, SystemWords(code)}; }

// \\.\ names a device (\\.\COM1, \\.\pipe\name) that the attributes below would not tell.
bool InDeviceSpace(const std::string& path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  return path.size() >= 4 && separator(path[0]) && separator(path[1]) && path[2] == '.' && separator(path[3]);
}

// What stands at path: a folder, a reparse point (a link or junction) or a device (NUL, COM1,
// a pipe) is not a file. Missing with no error when nothing is there; Other with the error.
PathKind KindAt(const std::string& path, DWORD& error) {
  error = 0;
  if (InDeviceSpace(path)) return PathKind::Device;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      error = 0;
      return PathKind::Missing;
    }
    return PathKind::Other;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Device;
  // The old DOS device names (NUL, CON, COM1) answer with attributes of a file: opened for no
  // access at all, they tell what they are.
  HANDLE opened = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return PathKind::File;  // in use; the move will say if it cannot go
  const DWORD type = GetFileType(opened);
  CloseHandle(opened);
  return type == FILE_TYPE_DISK ? PathKind::File : PathKind::Device;
}

// A name no other run picks: the process, a count within it, and the clock against a name
// left by a process of the same number.
std::string UniqueName(int attempt) {
  LARGE_INTEGER now {};
  QueryPerformanceCounter(&now);
  char name[64];
  wsprintfA(name, ".tavelon-%lu-%d-%lx.tmp", GetCurrentProcessId(), attempt, static_cast<DWORD>(now.QuadPart));
  return name;
}

// A new file in folder, created here and now (CREATE_NEW never opens what is there, a link
// included): its handle and path, or INVALID_HANDLE_VALUE with the error.
HANDLE CreateUnique(const std::string& folder, std::string& path, DWORD& error) {
  for (int attempt = 0; attempt < NameTries; ++attempt) {
    path = PathInFolder(folder, UniqueName(attempt));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// All of the bytes, then to the disk: 0, or the error.
DWORD WriteAll(HANDLE file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    done += written;
  }
  return FlushFileBuffers(file) ? 0 : GetLastError();
}

DWORD MoveOver(const std::string& from, const std::string& to) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == MoveTries) return error;
    Sleep(MoveRetryMilliseconds);
  }
}

}  // namespace

bool RegularFilesIn(const std::string& folder, std::vector<std::string>& names, std::string& why) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(PathInFolder(folder, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;  // an empty folder, drive root
    why = SystemWords(code);
    return false;
  }
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0) {
      names.push_back(found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  const DWORD code = GetLastError();
  FindClose(search);
  if (code != ERROR_NO_MORE_FILES) {
    why = SystemWords(code);
    return false;
  }
  return true;
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '\\' || last == '/' || last == ':') return folder + name;
  return folder + "\\" + name;
}

std::FILE* OpenFileToRead(const std::string& path, PathKind& found, std::string& why) {
  found = PathKind::Missing;
  if (InDeviceSpace(path)) {
    found = PathKind::Device;
    return nullptr;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    found = PathKind::Folder;
    return nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    why = SystemWords(GetLastError());
    return nullptr;
  }
  // NUL, CON and COM1 open anywhere as devices; only a file on a disk is a profile.
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
    std::fclose(file);
    found = PathKind::Device;
    return nullptr;
  }
  found = PathKind::File;
  return file;
}

std::string FolderOf(const std::string& path) {
  const std::size_t last = path.find_last_of("\\/:");
  if (last == std::string::npos) return {};
  if (path[last] == ':') return path.substr(0, last + 1);  // C:desk.json: the drive's current folder
  std::size_t end = last;
  while (end > 0 && (path[end - 1] == '\\' || path[end - 1] == '/')) --end;
  // A root keeps its separator: \desk.json is in \, and C:\desk.json in C:\.
  if (end == 0 || path[end - 1] == ':') return path.substr(0, last + 1);
  return path.substr(0, end);
}

PlaceOutcome PutFileInPlace(const std::string& path, const std::string& bytes) {
  DWORD error = 0;
  const PathKind found = KindAt(path, error);
  if (error != 0) return Failure(PlaceStep::Create, error);
  if (found != PathKind::Missing && found != PathKind::File) return {PlaceStep::NotAFile, found, {}};
  std::string temporary;
  HANDLE file = CreateUnique(FolderOf(path), temporary, error);
  if (file == INVALID_HANDLE_VALUE) return Failure(PlaceStep::Create, error);
  const DWORD writeError = WriteAll(file, bytes);
  const bool closed = CloseHandle(file) != 0;
  if (writeError != 0 || !closed) {
    const DWORD code = writeError != 0 ? writeError : GetLastError();
    DeleteFileA(temporary.c_str());
    return Failure(PlaceStep::Write, code);
  }
  const DWORD moveError = MoveOver(temporary, path);
  if (moveError != 0) {
    DeleteFileA(temporary.c_str());
    return Failure(PlaceStep::PutInPlace, moveError);
  }
  return {};
}

bool MakePrivateFolder(const std::string& folder, bool& made, std::string& why) {
  made = CreateDirectoryA(folder.c_str(), nullptr) != 0;
  if (made) return true;
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return true;
  }
  why = SystemWords(error);
  return false;
}

void RemoveEmptyFolder(const std::string& folder) { RemoveDirectoryA(folder.c_str()); }
