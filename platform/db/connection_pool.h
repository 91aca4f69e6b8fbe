// Session pooling, as OLE DB pools the sessions of ADO connections: one pool per process, sessions kept by the
// place a connection string leads to and the string itself (login and password included), so that a repeated
// Open of the same string costs neither a new physical connection nor a new login.
//
// - A session is handed to one connection at a time. It comes back when the last holder lets go of it: the
//   connection's Close or destruction, or, for a connection in a COM+ transaction, the end of that transaction
//   (and of every connection still holding it). A session in a local or COM+ transaction is therefore never
//   handed to another caller before that transaction ends.
// - Coming back, it is reset (Session::reset: no transaction, no temporary state); a session that cannot be
//   reset is closed.
// - Before it is handed out again it is checked (Session::stillValid): the login would still be admitted (for
//   the SQLite stand-in: unchanged login store, or the same password hash), the database is the one opened.
//   A session whose provider cannot see a changed password is kept only for loginLifetime after its login.
// - Idle sessions are closed after idleTimeout, by a thread of the pool and at every take and return.
// - "OLE DB Services" without its lowest bit (-2, -4, 0) turns pooling off for that string, as on Windows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/db/connection_string.h"

namespace platform::db {

class Session;

class ConnectionPool {
 public:
  using Clock = std::chrono::steady_clock;

  // The process's pool (never destroyed: sessions may come back from any thread until the process ends).
  static ConnectionPool& shared();

  // Whether the connection string wants pooled sessions ("OLE DB Services", see above).
  static bool wanted(const ConnectionString& cs);

  // An idle session kept under key that is still valid, else a new one from open(). The returned pointer gives
  // the session back to the pool when its last copy goes.
  std::shared_ptr<Session> acquire(const std::string& key, const std::function<std::shared_ptr<Session>()>& open);

  // Closes the idle sessions kept longer than the idle time-out (the pool's thread calls it).
  void sweep();
  // Closes every idle session.
  void clear();

  void setIdleTimeout(Clock::duration timeout);
  void setLoginLifetime(Clock::duration lifetime);
  // The clock the time-outs are measured on (tests); an empty function restores the steady clock. The pool's
  // thread calls it too, so it must stay callable until it is replaced.
  void setClock(std::function<Clock::time_point()> now);
  // The most idle sessions kept for one key; more are closed when they come back.
  static constexpr size_t kMaxIdlePerKey = 16;

  struct Counters {
    uint64_t opened = 0;    // physical sessions opened through the pool
    uint64_t reused = 0;    // idle sessions handed out again
    uint64_t expired = 0;   // idle sessions closed for their time-out or login lifetime
    uint64_t rejected = 0;  // idle sessions closed because stillValid() or reset() said no
  };
  Counters counters() const;
  size_t idleCount() const;

 private:
  struct Idle {
    std::shared_ptr<Session> session;
    Clock::time_point since;     // back in the pool
    Clock::time_point loggedIn;  // opened
  };
  struct Lease;

  ConnectionPool() = default;
  Clock::time_point now() const;
  void giveBack(const std::string& key, std::shared_ptr<Session> session, Clock::time_point loggedIn);
  // Moves the idle sessions past their time into `out` (closed by the caller, outside the lock).
  void takeExpiredLocked(Clock::time_point now, std::vector<std::shared_ptr<Session>>& out);
  bool expiredLocked(const Idle& idle, Clock::time_point now) const;
  void forgetOtherProcessLocked();
  void startReaperLocked();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, std::vector<Idle>> idle_;
  std::function<Clock::time_point()> clock_;
  Clock::duration idleTimeout_ = std::chrono::seconds(60);
  Clock::duration loginLifetime_ = std::chrono::seconds(60);
  Counters counters_;
  int pid_ = 0;        // the process the idle sessions belong to
  uint64_t rootGeneration_ = 0;  // the machine root they were opened on
  bool reaper_ = false;
};

}  // namespace platform::db
