// Kernel objects shared by the processes of a machine root: mutexes, events,
// semaphores and waitable timers, named or unnamed, and the waits on them.
//
// Names: "Global\Name", "Local\Name" and "Name" all name the same object of
// the machine root (one namespace per root); names are case-sensitive. A named
// object lives while some process holds a handle to it (a killed holder stops
// counting); when the last holder is gone the name is free again.
#pragma once

#include "platform/kernel/types.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#define SYNCHRONIZE 0x00100000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define MUTEX_MODIFY_STATE 0x0001u
#define EVENT_ALL_ACCESS 0x001F0003u
#define EVENT_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define TIMER_ALL_ACCESS 0x001F0003u
#define TIMER_MODIFY_STATE 0x0002u
#define TIMER_QUERY_STATE 0x0001u

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

typedef void(CALLBACK *PTIMERAPCROUTINE)(LPVOID Arg, DWORD TimerLowValue, DWORD TimerHighValue);

extern "C" {

TAVISK_PLATFORM_API HANDLE CreateMutex(LPSECURITY_ATTRIBUTES Attributes, BOOL InitialOwner,
                                        LPCSTR Name);
TAVISK_PLATFORM_API HANDLE OpenMutex(DWORD Access, BOOL InheritHandle, LPCSTR Name);
TAVISK_PLATFORM_API BOOL ReleaseMutex(HANDLE Mutex);

TAVISK_PLATFORM_API HANDLE CreateEvent(LPSECURITY_ATTRIBUTES Attributes, BOOL ManualReset,
                                        BOOL InitialState, LPCSTR Name);
TAVISK_PLATFORM_API HANDLE OpenEvent(DWORD Access, BOOL InheritHandle, LPCSTR Name);
TAVISK_PLATFORM_API BOOL SetEvent(HANDLE Event);
TAVISK_PLATFORM_API BOOL ResetEvent(HANDLE Event);
// Releases the threads waiting now (all of them for a manual-reset event, one
// for an auto-reset event) and leaves the event reset.
TAVISK_PLATFORM_API BOOL PulseEvent(HANDLE Event);

TAVISK_PLATFORM_API HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES Attributes, LONG InitialCount,
                                            LONG MaximumCount, LPCSTR Name);
TAVISK_PLATFORM_API HANDLE OpenSemaphore(DWORD Access, BOOL InheritHandle, LPCSTR Name);
TAVISK_PLATFORM_API BOOL ReleaseSemaphore(HANDLE Semaphore, LONG ReleaseCount,
                                          LPLONG PreviousCount);

TAVISK_PLATFORM_API HANDLE CreateWaitableTimer(LPSECURITY_ATTRIBUTES Attributes,
                                                BOOL ManualReset, LPCSTR Name);
TAVISK_PLATFORM_API HANDLE OpenWaitableTimer(DWORD Access, BOOL InheritHandle, LPCSTR Name);
// DueTime: negative = relative, in 100 ns units; positive = absolute UTC
// FILETIME. Period in milliseconds, 0 = once. The completion routine is not
// called (no APCs here); Resume is ignored.
TAVISK_PLATFORM_API BOOL SetWaitableTimer(HANDLE Timer, const LARGE_INTEGER *DueTime, LONG Period,
                                          PTIMERAPCROUTINE CompletionRoutine, LPVOID Arg,
                                          BOOL Resume);
TAVISK_PLATFORM_API BOOL CancelWaitableTimer(HANDLE Timer);

TAVISK_PLATFORM_API DWORD WaitForSingleObject(HANDLE Handle, DWORD Milliseconds);
TAVISK_PLATFORM_API DWORD WaitForMultipleObjects(DWORD Count, const HANDLE *Handles, BOOL WaitAll,
                                                 DWORD Milliseconds);

TAVISK_PLATFORM_API BOOL CloseHandle(HANDLE Handle);
// Only within the calling process (both process handles GetCurrentProcess()).
TAVISK_PLATFORM_API BOOL DuplicateHandle(HANDLE SourceProcess, HANDLE Source,
                                         HANDLE TargetProcess, LPHANDLE Target, DWORD Access,
                                         BOOL InheritHandle, DWORD Options);
}

#define CreateMutexA CreateMutex
#define OpenMutexA OpenMutex
#define CreateEventA CreateEvent
#define OpenEventA OpenEvent
#define CreateSemaphoreA CreateSemaphore
#define OpenSemaphoreA OpenSemaphore
#define CreateWaitableTimerA CreateWaitableTimer
#define OpenWaitableTimerA OpenWaitableTimer
