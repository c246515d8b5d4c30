// The main of every test program: GoogleTest with a watchdog. A test that runs past the
// limit (a deadlock between threads, a layout walk that never ends) ends the whole
// process with status 3 and a line naming the test, well before CTest's own time-out.
// The limit in seconds is --kx_watchdog_seconds=N (kx_test passes it to every case), else
// KX_TEST_WATCHDOG_SECONDS, else 45; 0 turns the watchdog off, for a debugger.
// A crash (an access violation, say) ends the process at once with the exception's code
// as its status and a line naming the test and the code: the test fails then and there,
// instead of waiting for a debugger.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Straight to the handle: the hung thread may hold the C runtime's stream lock.
void WriteToStderr(const std::string& s) {
#ifdef _WIN32
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
#else
  ssize_t written = write(2, s.data(), s.size());
  (void)written;
#endif
}

[[noreturn]] void EndProcess(int status) {
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
  _exit(status);
}

class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  explicit Watchdog(int seconds) : m_limit(seconds) {}
  ~Watchdog() override {
    if (!m_thread.joinable()) return;
    {
      std::lock_guard<std::mutex> g(m_mutex);
      m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }

  // The thread starts with the first test (listing the tests starts none).
  void OnTestStart(const ::testing::TestInfo& test) override {
    if (!m_thread.joinable()) m_thread = std::thread([this] { Watch(); });
    std::lock_guard<std::mutex> g(m_mutex);
    m_name = std::string(test.test_suite_name()) + "." + test.name();
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    m_armed = true;
    m_wake.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> g(m_mutex);
    m_armed = false;
    m_wake.notify_all();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
      if (!m_armed) {
        m_wake.wait(lock);
        continue;
      }
      const auto deadline = m_deadline;
      m_wake.wait_until(lock, deadline);
      if (m_armed && !m_quit && deadline == m_deadline && std::chrono::steady_clock::now() >= deadline) {
        WriteToStderr("\n[ WATCHDOG ] " + m_name + " did not finish within " + std::to_string(m_limit.count()) +
                      " s (a deadlock or a loop that never ends); the test program is ended.\n");
        EndProcess(3);
      }
    }
  }

  const std::chrono::seconds m_limit;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::string m_name;
  std::chrono::steady_clock::time_point m_deadline;
  bool m_armed = false;
  bool m_quit = false;
  std::thread m_thread;
};

#ifdef _WIN32
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* e) {
  const EXCEPTION_RECORD* r = e->ExceptionRecord;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "(no test)";
  char what[96];
  snprintf(what, sizeof(what), ": exception 0x%08lX at %p", static_cast<unsigned long>(r->ExceptionCode),
           r->ExceptionAddress);
  WriteToStderr("\n[  CRASH   ] " + name + what + "; the test program is ended.\n");
  EndProcess(static_cast<int>(r->ExceptionCode));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#ifdef _WIN32
  ::SetUnhandledExceptionFilter(ReportCrash);
#endif
  int seconds = 45;
  if (const char* limit = std::getenv("KX_TEST_WATCHDOG_SECONDS")) seconds = std::atoi(limit);
  const std::string flag = "--kx_watchdog_seconds=";
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).compare(0, flag.size(), flag) == 0) seconds = std::atoi(argv[i] + flag.size());
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  Watchdog* watchdog = seconds > 0 ? new Watchdog(seconds) : nullptr;
  if (watchdog) listeners.Append(watchdog);
  const int status = RUN_ALL_TESTS();
  if (watchdog) delete listeners.Release(watchdog);
  return status;
}
