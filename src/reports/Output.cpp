/*
 * Buffers standard output in a 128-byte array: each write step opens standard output on first use,
 * appends its pieces, writes the buffer out whenever it fills and, on a console, at the end of
 * every step. A failed open or write drops what is buffered, reports the error with the caller's
 * code address on standard error and ends the run by throwing RunEnd{1}. Standard error lines skip
 * the buffer and go out at once.
 */
#include "Output.h"

#include <cstring>
#include <string>

#include "platform/Console.h"
#include "platform/ShownText.h"

namespace {

constexpr std::size_t BufferSize = 128;

char Buffer[BufferSize];
std::size_t BufferedCount = 0;
bool StdOutOpened = false;
bool StdOutConsole = false;

struct ErrorText {
  int Code;
  const char* Text;
};

constexpr ErrorText ErrorTexts[] = {
    {2, "File not found"},
    {3, "Invalid filename"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {100, "Read beyond end of file"},
    {101, "Disk full"},
    {106, "Invalid numeric input"},
};

// Codes in the table get their fixed text; any other becomes "I/O error N", e.g. 32 gives "I/O
// error 32".
std::string FailureText(int errorCode) {
  for (const ErrorText& entry : ErrorTexts) {
    if (entry.Code == errorCode) return entry.Text;
  }
  return "I/O error " + std::to_string(errorCode);
}

// The count is cleared before writing, so a failed write leaves nothing to resend; with nothing
// buffered it returns 0 without a call.
int WriteBuffer() {
  const std::size_t count = BufferedCount;
  BufferedCount = 0;
  return count == 0 ? 0 : WriteStdOut(Buffer, count);
}

[[noreturn]] void FailStep(int errorCode, const void* stepAddress) {
  // The text that failed is not retried: the report follows at once.
  BufferedCount = 0;
  ReportOutputFailure(errorCode, stepAddress);
  throw RunEnd{1};
}

// Copies in chunks that fit the free room: with 120 bytes buffered, a 20-byte piece puts 8 in,
// writes the full 128 out, then buffers the other 12.
void Append(std::string_view text, const void* stepAddress) {
  while (!text.empty()) {
    const std::size_t room = BufferSize - BufferedCount;
    const std::size_t taken = text.size() < room ? text.size() : room;
    std::memcpy(Buffer + BufferedCount, text.data(), taken);
    BufferedCount += taken;
    text.remove_prefix(taken);
    if (BufferedCount == BufferSize) {
      if (const int error = WriteBuffer()) FailStep(error, stepAddress);
    }
  }
}

// Whether standard output is a console is read once, at the first step, and decides for the whole
// run whether every step writes out at once.
void OutputStep(std::initializer_list<std::string_view> pieces, bool lineEnd,
                const void* stepAddress) {
  if (!StdOutOpened) {
    if (const int error = OpenStdOut()) FailStep(error, stepAddress);
    StdOutOpened = true;
    StdOutConsole = StdOutIsConsole();
  }
  for (std::string_view piece : pieces) Append(piece, stepAddress);
  if (lineEnd) Append("\r\n", stepAddress);
  if (StdOutConsole) {
    if (const int error = WriteBuffer()) FailStep(error, stepAddress);
  }
}

}  // namespace

// Kept out of line so the return address is the caller's own, the address the failure report
// shows.
__attribute__((noinline)) void WriteText(std::initializer_list<std::string_view> pieces) {
  OutputStep(pieces, false, __builtin_return_address(0));
}

__attribute__((noinline)) void WriteLine(std::initializer_list<std::string_view> pieces) {
  OutputStep(pieces, true, __builtin_return_address(0));
}

void WriteErrorLine(std::initializer_list<std::string_view> pieces) {
  std::string line;
  for (std::string_view piece : pieces) line += piece;
  WriteStdErr(ShownText(line) + "\r\n");
}

void StopRun(int exitCode) { throw RunEnd{exitCode}; }

int FlushOutput() { return WriteBuffer(); }

void ReportOutputFailure(int errorCode, const void* stepAddress) {
  std::string text = FailureText(errorCode);
  // Ends the text with a full stop when it lacks one, as every table text and the fallback do.
  if (text.empty() || text.back() != '.') text += '.';
  std::uint32_t address = ModuleOffset(stepAddress);
  char offset[9] = {};
  // Eight uppercase hex digits, most significant first: offset 0x1A2B becomes "00001A2B".
  for (int digit = 7; digit >= 0; --digit, address >>= 4) offset[digit] = "0123456789ABCDEF"[address & 15];
  WriteStdErr("Exception EInOutError in module " + ModuleName() + " at " + offset + ".\r\n" +
              text + "\r\n\r\n");
}
