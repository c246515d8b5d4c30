// A job that ends the processes a test starts when the test program ends, also when its
// watchdog ends it in the middle of a case: no program of an ended case goes on (using the
// clipboard, say) while the cases after it run.
#pragma once

#include <windows.h>

class ProcessJob {
 public:
  ProcessJob() : m_job(::CreateJobObjectW(nullptr, nullptr)) {
    if (!m_job) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
      ::CloseHandle(m_job);
      m_job = nullptr;
    }
  }
  ~ProcessJob() {
    if (m_job) ::CloseHandle(m_job);
  }
  ProcessJob(const ProcessJob&) = delete;
  ProcessJob& operator=(const ProcessJob&) = delete;

  // 1 when `process` now ends with the job.
  int Add(HANDLE process) { return m_job && ::AssignProcessToJobObject(m_job, process) ? 1 : 0; }

 private:
  HANDLE m_job;
};
