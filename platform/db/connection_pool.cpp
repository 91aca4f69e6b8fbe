#include "platform/db/connection_pool.h"

#include <unistd.h>

#include <charconv>
#include <thread>

#include "platform/db/provider.h"
#include "platform/machine/machine_root.h"

namespace platform::db {

// What a connection holds: the session, given back to the pool when the last copy of the pointer goes.
struct ConnectionPool::Lease {
  Lease(ConnectionPool* p, std::string k, std::shared_ptr<Session> s, Clock::time_point t)
      : pool(p), key(std::move(k)), session(std::move(s)), loggedIn(t) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() { pool->giveBack(key, std::move(session), loggedIn); }
  ConnectionPool* pool;
  std::string key;
  std::shared_ptr<Session> session;
  Clock::time_point loggedIn;
};

ConnectionPool& ConnectionPool::shared() {
  static ConnectionPool* pool = new ConnectionPool;
  return *pool;
}

bool ConnectionPool::wanted(const ConnectionString& cs) {
  const std::string services = cs.value("OLE DB Services");
  if (services.empty()) return true;
  long value = -1;
  const char* begin = services.data();
  const auto [end, ec] = std::from_chars(begin, begin + services.size(), value);
  if (ec != std::errc() || end != begin + services.size()) return true;
  return (value & 1) != 0;
}

ConnectionPool::Clock::time_point ConnectionPool::now() const { return clock_ ? clock_() : Clock::now(); }

bool ConnectionPool::expiredLocked(const Idle& idle, Clock::time_point now) const {
  if (now - idle.since >= idleTimeout_) return true;
  return !idle.session->seesPasswordChanges() && now - idle.loggedIn >= loginLifetime_;
}

void ConnectionPool::takeExpiredLocked(Clock::time_point now, std::vector<std::shared_ptr<Session>>& out) {
  for (auto it = idle_.begin(); it != idle_.end();) {
    auto& list = it->second;
    for (auto i = list.begin(); i != list.end();) {
      if (expiredLocked(*i, now)) {
        out.push_back(std::move(i->session));
        i = list.erase(i);
        ++counters_.expired;
      } else {
        ++i;
      }
    }
    it = list.empty() ? idle_.erase(it) : std::next(it);
  }
}

// Sessions inherited through fork() belong to the parent: closing them here could disturb its files and
// server connections, so they are left alone (not closed), and the child starts with an empty pool.
void ConnectionPool::forgetOtherProcessLocked() {
  const int pid = static_cast<int>(::getpid());
  if (pid_ == pid) return;
  if (pid_ != 0) {
    auto* abandoned = new std::map<std::string, std::vector<Idle>>;
    abandoned->swap(idle_);
    reaper_ = false;  // the parent's thread did not come along
  }
  pid_ = pid;
}

std::shared_ptr<Session> ConnectionPool::acquire(const std::string& key,
                                                 const std::function<std::shared_ptr<Session>()>& open) {
  std::vector<std::shared_ptr<Session>> closing;
  std::shared_ptr<Session> session;
  Clock::time_point loggedIn;
  {
    std::unique_lock lock(mutex_);
    forgetOtherProcessLocked();
    // A switch of the machine root leaves the sessions of the old one unreachable (their places differ).
    if (const uint64_t g = platform::machine::machineRootGeneration(); g != rootGeneration_) {
      rootGeneration_ = g;
      for (auto& [k, list] : idle_)
        for (auto& idle : list) closing.push_back(std::move(idle.session));
      idle_.clear();
    }
    const auto t = now();
    takeExpiredLocked(t, closing);
    // The most recently returned first, so that a few sessions stay warm and the rest time out.
    while (true) {
      auto found = idle_.find(key);
      if (found == idle_.end()) break;
      Idle idle = std::move(found->second.back());
      found->second.pop_back();
      if (found->second.empty()) idle_.erase(found);
      lock.unlock();
      const bool valid = [&] {
        try {
          return idle.session->stillValid();
        } catch (...) {
          return false;
        }
      }();
      lock.lock();
      if (valid) {
        session = std::move(idle.session);
        loggedIn = idle.loggedIn;
        ++counters_.reused;
        break;
      }
      ++counters_.rejected;
      closing.push_back(std::move(idle.session));
    }
  }
  closing.clear();  // closed outside the lock
  if (!session) {
    session = open();
    loggedIn = now();
    std::lock_guard lock(mutex_);
    ++counters_.opened;
  }
  Session* raw = session.get();
  auto lease = std::make_shared<Lease>(this, key, std::move(session), loggedIn);
  return std::shared_ptr<Session>(std::move(lease), raw);
}

void ConnectionPool::giveBack(const std::string& key, std::shared_ptr<Session> session, Clock::time_point loggedIn) {
  if (!session) return;
  bool clean = false;
  try {
    clean = session->reset();
  } catch (...) {
  }
  std::vector<std::shared_ptr<Session>> closing;
  {
    std::lock_guard lock(mutex_);
    forgetOtherProcessLocked();
    const auto t = now();
    takeExpiredLocked(t, closing);
    auto& list = idle_[key];
    Idle idle{std::move(session), t, loggedIn};
    if (!clean) {
      ++counters_.rejected;
      closing.push_back(std::move(idle.session));
    } else if (list.size() >= kMaxIdlePerKey || expiredLocked(idle, t)) {
      ++counters_.expired;
      closing.push_back(std::move(idle.session));
    } else {
      list.push_back(std::move(idle));
      startReaperLocked();
    }
    if (list.empty()) idle_.erase(key);
  }
  // closing's sessions close here, outside the lock.
}

void ConnectionPool::sweep() {
  std::vector<std::shared_ptr<Session>> closing;
  std::lock_guard lock(mutex_);
  forgetOtherProcessLocked();
  takeExpiredLocked(now(), closing);
}

void ConnectionPool::clear() {
  std::map<std::string, std::vector<Idle>> closing;
  {
    std::lock_guard lock(mutex_);
    forgetOtherProcessLocked();
    closing.swap(idle_);
  }
}

// The thread that closes idle sessions when nobody takes or returns one. It looks a few times per idle
// time-out; the pool is never destroyed, so the thread may outlive main().
void ConnectionPool::startReaperLocked() {
  if (reaper_) return;
  reaper_ = true;
  std::thread([this] {
    std::unique_lock lock(mutex_);
    while (reaper_ && pid_ == static_cast<int>(::getpid())) {
      const auto period = std::max<Clock::duration>(idleTimeout_ / 4, std::chrono::milliseconds(100));
      wake_.wait_for(lock, period);
      std::vector<std::shared_ptr<Session>> closing;
      takeExpiredLocked(now(), closing);
      lock.unlock();
      closing.clear();
      lock.lock();
    }
  }).detach();
}

void ConnectionPool::setIdleTimeout(Clock::duration timeout) {
  std::lock_guard lock(mutex_);
  idleTimeout_ = timeout;
  wake_.notify_all();
}

void ConnectionPool::setLoginLifetime(Clock::duration lifetime) {
  std::lock_guard lock(mutex_);
  loginLifetime_ = lifetime;
}

void ConnectionPool::setClock(std::function<Clock::time_point()> now) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(now);
}

ConnectionPool::Counters ConnectionPool::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

size_t ConnectionPool::idleCount() const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& [key, list] : idle_) n += list.size();
  return n;
}

}  // namespace platform::db
