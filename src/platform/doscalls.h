// The DOSCALLS services: files and directories, file-system queries, segment
// memory, date and time, devices, beep, sleep and exit. Each returns 0 on
// success and an error number of os2types.h otherwise.
#pragma once

#include "platform/os2types.h"

/// Gives the current drive (1 = A) and the map of existing drives (bit 0 = A).
USHORT DosQCurDisk(USHORT* pusDisk, ULONG* pulLogicalDrives);

/// Copies the current directory of a drive (0 = current) into the buffer,
/// zero-terminated, without drive and leading backslash; empty at the root.
/// Fails with 15 for an unknown drive, with 3 when the current directory is
/// gone (removed), and with 111 when it does not fit *pcbPathBuf bytes; a
/// failure leaves the buffer alone, and 111 sets *pcbPathBuf to the need; 8
/// when the memory to name it cannot be had.
USHORT DosQCurDir(USHORT usDriveNumber, CHAR* pszPathBuf, USHORT* pcbPathBuf);

/// Starts a search for the entries matching pszFileName ('X:\DIR\PATTERN') and
/// returns the first in *pfindbuf. *phdir names the handle to use: HDIR_SYSTEM,
/// a handle of an earlier search, or HDIR_CREATE for a new one, which is then
/// stored there. Hidden, system and directory entries are returned only when
/// usAttribute asks for them.
///
/// The order of the entries, this call's and DosFindNext's: '.' and '..'
/// first (below the drive's root only, where the pattern and mask let them
/// through), then every other entry in the order of its name key, the key the
/// program's name sort compares: the 12-byte normalised shown name, for a
/// file its base padded with spaces to 8 bytes, a dot and its extension padded
/// to 3, for a directory (a link to one included) its name padded to 12,
/// compared as unsigned code-page bytes. A name that gets no alias is left
/// out.
///
/// Fails with 87 when pszFileName, phdir or pfindbuf is null, 111 when cbBuf
/// is under 36 bytes, 6 when *phdir is none of HDIR_SYSTEM, HDIR_CREATE and a
/// handle with a search, 15 when the path's drive (any byte before a colon)
/// names no drive, 3 for a path of more than 259 bytes or one that cannot be
/// parsed or resolved, 5 where the host refuses to search or list a directory
/// on it, 4 when the host has no descriptor left to open one (EMFILE, ENFILE),
/// 8 when the memory for the search cannot be had (the host's ENOMEM, or an
/// allocation that fails), 18 when nothing matches, and 113 when HDIR_CREATE
/// finds no free handle. A failed search holds nothing: but for 87, 111 and
/// 6, the search the handle held before is ended too.
USHORT DosFindFirst(const CHAR* pszFileName, HDIR* phdir, USHORT usAttribute, FILEFINDBUF* pfindbuf,
                    USHORT cbBuf, USHORT* pcSearch, ULONG ulReserved);

/// Returns the next entry of the search on hdir, in the order DosFindFirst
/// states. Fails with 18 at the end, with 6 for a handle without a search, 87
/// when pfindbuf is null, 111 when cbBuf is under 36 bytes, and with 8 when
/// the memory for the next entry cannot be had (its alias, the order of the
/// rest): the search then gives nothing more, every later call failing so
/// too, and is to be closed.
USHORT DosFindNext(HDIR hdir, FILEFINDBUF* pfindbuf, USHORT cbBuf, USHORT* pcSearch);

/// Ends the search on hdir and releases its state. Fails with 6 for a handle
/// without a search.
USHORT DosFindClose(HDIR hdir);

/// Fills level 1 (FSALLOCATE) or level 2 (FSINFO) of the file system holding
/// the drive's current directory (0 = current drive). Fails with 15 for an
/// unknown drive, 124 for another level, 111 for a short buffer, 3 when the
/// current directory cannot be queried, and with 2 when no label (level 2) or
/// no allocation figures (level 1) can be had; a failed call leaves the buffer
/// alone.
USHORT DosQFSInfo(USHORT usDriveNumber, USHORT usInfoLevel, BYTE* pbInfo, USHORT cbInfo);

/// Fills the local date and time.
USHORT DosGetDateTime(DATETIME* pdt);

/// Allocates a segment of usSize bytes (0 = 65,536), zero-filled, and gives its
/// selector. Fails with 8 when no memory can be had.
USHORT DosAllocSeg(USHORT usSize, SEL* psel, USHORT fsAlloc);

/// Grows or shrinks a segment in place (0 = 65,536 bytes): its offsets stay
/// valid. Fails with 6 for an unknown selector.
USHORT DosReallocSeg(USHORT usNewSize, SEL sel);

/// Releases a segment. Fails with 6 for an unknown selector.
USHORT DosFreeSeg(SEL sel);

/// Gives a segment's current size in bytes (65,536 for a 0-size segment).
/// Fails with 6 for an unknown selector, leaving *pulSize alone.
USHORT DosSizeSeg(SEL sel, ULONG* pulSize);

/// Prepares a segment for sub-allocation (fFlags 1) over usSize bytes, or tells
/// it that the segment has grown to usSize (fFlags 0), keeping its blocks.
/// Fails with 6 for an unknown selector, 87 for a size beyond the segment.
USHORT DosSubSet(SEL sel, USHORT fFlags, USHORT usSize);

/// Takes a block of usSize bytes from a prepared segment and gives its offset,
/// never 0 and a multiple of kSubAllocGranule. Fails with 8 when the prepared
/// size has no room left.
USHORT DosSubAlloc(SEL sel, USHORT* pusOffset, USHORT usSize);

/// Sub-allocated blocks start at multiples of this many bytes from the
/// segment's start, and a segment's first byte is aligned to at least as much.
inline constexpr USHORT kSubAllocGranule = 4;

/// The address of an offset in a segment, or nullptr for an unknown selector
/// or an offset at or beyond the segment's size.
void* MAKEP(SEL sel, USHORT usOffset);

/// Open action results and flags for DosOpen.
inline constexpr USHORT FILE_OPEN = 0x0001;
inline constexpr USHORT FILE_CREATE = 0x0010;

/// Opens a device by name; only "LPT1", the printer, exists. Fails with 110
/// when the printer cannot take a job, with 2 for any other name.
USHORT DosOpen(const CHAR* pszFname, HFILE* phfOpen, USHORT* pusAction, ULONG ulFSize,
               USHORT usAttribute, USHORT fsOpenFlags, USHORT fsOpenMode, ULONG ulReserved);

/// Writes bytes to an open device. Fails with 29 when the device did not take
/// them, 6 for a handle that is not open.
USHORT DosWrite(HFILE hf, const void* pvBuf, USHORT cbBuf, USHORT* pcbBytesWritten);

/// Closes an open device. Fails with 29 when the device lost what was written,
/// 6 for a handle that is not open; the handle is closed either way.
USHORT DosClose(HFILE hf);

/// Sounds a tone of the given frequency and length.
USHORT DosBeep(USHORT usFrequency, USHORT usDuration_ms);

/// Waits the given number of milliseconds.
USHORT DosSleep(ULONG ulTime_ms);

/// Exit actions: end the calling thread, or the whole process.
inline constexpr USHORT EXIT_THREAD = 0;
inline constexpr USHORT EXIT_PROCESS = 1;

/// Ends the process with the result code, whichever exit action is asked (the
/// program has one thread); the terminal is given back first.
[[noreturn]] void DosExit(USHORT fTerminate, USHORT usExitCode);
