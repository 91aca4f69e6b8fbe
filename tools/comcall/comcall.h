// comcall: a command-line COM host that stands for the web pages. It creates one object by ProgID on the
// current machine root and makes late-bound calls on it with text arguments, printing each result, or the
// error's number, source and description.
//
//   comcall [--root DIR] [--register LIBRARY]... [--transaction] PROGID METHOD [ARG...] [-- METHOD [ARG...]]...
//
// --root DIR          work on that machine root (default: QEL_MACHINE_ROOT or the user's default root)
// --register LIBRARY  register an in-process server library first, as regsvr32 does
// --transaction       call as a transactional caller: a root object context that requires a transaction
//                     creates the object (CreateInstance) and makes the calls; it votes complete when every
//                     call succeeded and abort otherwise, and the transaction ends with it
// "--" separates further calls on the same object (for classes that keep documents between calls).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tools::comcall {

// Exit codes.
inline constexpr int kOk = 0;
inline constexpr int kComFailure = 1;  // a call or the activation raised; the error was printed
inline constexpr int kUsage = 2;

struct Call {
  std::string method;
  std::vector<std::string> arguments;
};

struct Options {
  std::string root;
  std::vector<std::string> libraries;
  bool transaction = false;
  std::string progId;
  std::vector<Call> calls;
};

// Parses the command line (without the program name); returns false and writes why to `error` on bad usage.
bool parseArguments(const std::vector<std::string>& args, Options& options, std::string& error);

// Runs the calls: results go to `out`, one line each (a call that returns nothing prints nothing); an error
// prints "Number: <n> (0x<hex>)", "Source: <source>" and "Description: <text>" lines to `out` and stops.
int run(const Options& options, std::ostream& out);

// The whole program.
int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools::comcall
