/*
 * Off Windows, declares the kernel calls through which threads are started, signalled and waited
 * for. Events, mutexes and threads all share the untyped HANDLE, so one pair of wait functions and
 * one CloseHandle serve them all, and the compiler cannot tell one kind from another.
 */
#pragma once

// Kernel objects, threads, waits, the per-thread last error and time, as the program uses them.

#include "platform/WindowsTypes.h"

#ifndef _WIN32

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

// Keeps the result ranges of a multiple wait apart: with 64 handles, signalled ones give 0 to 63
// and abandoned mutexes 128 to 191.
#define MAXIMUM_WAIT_OBJECTS 64
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000

// Closing a thread's handle does not end the thread.
BOOL WINAPI CloseHandle(HANDLE hObject);

// With bManualReset FALSE, a satisfied wait resets the event, so one SetEvent releases one waiter.
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                           BOOL bInitialState, LPCWSTR lpName);
BOOL WINAPI SetEvent(HANDLE hEvent);
BOOL WINAPI ResetEvent(HANDLE hEvent);

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                           LPCWSTR lpName);
// Only the thread that owns the mutex can release it, once for each wait it had satisfied.
BOOL WINAPI ReleaseMutex(HANDLE hMutex);

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                    DWORD dwMilliseconds);

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId);
DWORD WINAPI GetCurrentThreadId();
// A handle to a running thread; THREAD_TERMINATE is what CancelSynchronousIo needs.
#define THREAD_TERMINATE 0x0001
HANDLE WINAPI OpenThread(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwThreadId);
// Gives STILL_ACTIVE (259) while the thread runs, so a thread should not return 259 itself.
BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);

// Read it straight after the failing call, since a later call on the same thread may overwrite it.
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD dwErrCode);

void WINAPI Sleep(DWORD dwMilliseconds);
DWORD WINAPI GetTickCount();

#endif
