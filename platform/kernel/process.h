// Processes and threads: starting programs of the suite as real host
// processes, waiting on them, their exit codes; threads with waitable handles.
#pragma once

#include "platform/kernel/types.h"

#define STILL_ACTIVE 259u

#define DEBUG_PROCESS 0x00000001u
#define CREATE_SUSPENDED 0x00000004u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_CONSOLE 0x00000010u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define CREATE_NO_WINDOW 0x08000000u

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_ALL_ACCESS 0x001FFFFFu
#define THREAD_ALL_ACCESS 0x001FFFFFu

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA, STARTUPINFO, *LPSTARTUPINFO;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

typedef DWORD(WINAPI *PTHREAD_START_ROUTINE)(LPVOID Parameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

extern "C" {

// Starts a host program. ApplicationName is a suite path (relative ones from
// the current directory); without it the command line's first word names the
// program, looked for in the running program's folder, the current directory
// and the host's PATH. A trailing ".exe" is dropped when the host program has
// none. The child gets the command line split by the platform's rules as its
// arguments and reads the line itself back with GetCommandLine. Environment:
// inherited, or the "NAME=value\0...\0\0" block given. CurrentDirectory: a
// suite path, or the caller's. CREATE_NEW_PROCESS_GROUP puts the child in a
// process group of its own; other flags and the start-up information are
// accepted and ignored. The thread handle returned is signalled when the
// child ends, as its process handle is.
TAVISK_PLATFORM_API BOOL CreateProcess(LPCSTR ApplicationName, LPSTR CommandLine,
                                       LPSECURITY_ATTRIBUTES ProcessAttributes,
                                       LPSECURITY_ATTRIBUTES ThreadAttributes,
                                       BOOL InheritHandles, DWORD CreationFlags,
                                       LPVOID Environment, LPCSTR CurrentDirectory,
                                       LPSTARTUPINFOA StartupInfo,
                                       LPPROCESS_INFORMATION ProcessInformation);
// Starts the program that an open file holds, with CommandLine as its
// arguments (the first word its name). What runs is what the file holds,
// whatever its name points to by then, so a program checked through the
// handle is the one that starts. The handle must be open for reading only;
// the file becomes executable for its owner alone.
TAVISK_PLATFORM_API BOOL CreateProcessFromFile(HANDLE File, LPSTR CommandLine, DWORD CreationFlags,
                                               LPVOID Environment, LPCSTR CurrentDirectory,
                                               LPPROCESS_INFORMATION Info);
// STILL_ACTIVE while the process runs. A process that ended on a signal other
// than TerminateProcess's reads 128 + the signal number; exit codes of host
// processes have 8 bits, only TerminateProcess's code keeps all 32.
TAVISK_PLATFORM_API BOOL GetExitCodeProcess(HANDLE Process, LPDWORD ExitCode);
TAVISK_PLATFORM_API BOOL TerminateProcess(HANDLE Process, UINT ExitCode);
// Waits until the process first waits for messages with none pending (0),
// until Milliseconds pass (WAIT_TIMEOUT), or until the process ends (0: it
// has no message queue left to wait for). Once a process was idle, later calls
// return 0 at once. A process that never waits for messages is waited for until
// the time-out. WAIT_FAILED for a handle that is not a process's.
TAVISK_PLATFORM_API DWORD WaitForInputIdle(HANDLE Process, DWORD Milliseconds);
TAVISK_PLATFORM_API DWORD GetProcessId(HANDLE Process);
TAVISK_PLATFORM_API HANDLE GetCurrentProcess(void);
TAVISK_PLATFORM_API HANDLE GetCurrentThread(void);
TAVISK_PLATFORM_API DWORD GetCurrentProcessId(void);
TAVISK_PLATFORM_API DWORD GetCurrentThreadId(void);
[[noreturn]] TAVISK_PLATFORM_API void ExitProcess(UINT ExitCode);
// The command line this process was started with: exactly as its creator
// passed it to CreateProcess, or built from the host arguments, quoted by the
// platform's rules.
TAVISK_PLATFORM_API LPSTR GetCommandLine(void);

// Threads. StackSize 0 takes the default; CREATE_SUSPENDED holds the thread
// until ResumeThread. The handle is signalled when the thread returns.
TAVISK_PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES Attributes, SIZE_T StackSize,
                                        LPTHREAD_START_ROUTINE StartAddress, LPVOID Parameter,
                                        DWORD CreationFlags, LPDWORD ThreadId);
// Only releases a thread created suspended (returns 1 then, 0 otherwise).
TAVISK_PLATFORM_API DWORD ResumeThread(HANDLE Thread);
TAVISK_PLATFORM_API BOOL GetExitCodeThread(HANDLE Thread, LPDWORD ExitCode);
TAVISK_PLATFORM_API DWORD GetThreadId(HANDLE Thread);

// Relative priorities of a thread, applied to the calling thread only (its
// pseudo handle or a handle of it; another thread's: ERROR_ACCESS_DENIED).
// They become nice values of the host thread. The host lets a process make
// a thread less urgent but not always more again, so a change the thread
// could not undo, or one above its present urgency that the host refuses,
// is refused (ERROR_ACCESS_DENIED) and leaves the thread as it was: the
// priority is a hint, and a thread must never be stuck below its own.
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
TAVISK_PLATFORM_API BOOL SetThreadPriority(HANDLE Thread, int Priority);
TAVISK_PLATFORM_API int GetThreadPriority(HANDLE Thread);
}

#define CreateProcessA CreateProcess
#define GetCommandLineA GetCommandLine
