#pragma once
// The file-system layer: every engine file access goes through here.
//
// State (process-wide, changed from the main thread only):
//  - the current file system (the disk file system unless set);
//  - the mounted (fallback) file systems, tried in mount order;
//  - the global memory cache, served before anything else;
//  - the search directories, tried after a name fails as given.
//
// Look-up order for reading a name N:
//  1. the memory cache (exact name);
//  2. the resolved file system: N as given, N normalised ('\' to '/', runs of
//     '/' collapsed, drive letter lowered), then "<dir>/N" for each search
//     directory in order;
//  3. unless N carried the "disc:" prefix: every mounted file system, in mount
//     order, with the same rule.
// "disc:" selects the disk file system and is removed from the name, except
// while a memory file system is current: then that file system keeps it.
//
// Writes (and appends) go to the resolved file system alone, with no search
// directories or mounts. A file system that takes no writes (a packed archive
// being read) passes them on to the disk file system: with the game's archive
// current, saves, records and traced pictures still land on disk.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/data_structure/zstring.h"
#include "framework/data_structure/ztlinkedlist.h"

class zIOBaseFS;
class zIODiskFS;
class zIOMemoryFS;
struct zIOHandle;

// The process's disk file system and memory cache (created on first use).
zIODiskFS& zDiskFS();
zIOMemoryFS& zMemoryCache();

// Null selects the disk file system.
void zSetCurrentFS(zIOBaseFS* fs);
zIOBaseFS* zGetCurrentFS();

// Appends fs to the mounted list unless already present (then false).
bool zMountFS(zIOBaseFS* fs);
bool zUnmountFS(zIOBaseFS* fs);
const ztLinkedList<zIOBaseFS*>& zMountedFS();

// Replaces the search directories with copies of the given names (each name
// once, in the given order).
void zSetSearchDirectories(const ztLinkedList<zString>& directories);
// Appends a search directory; an empty name or one already listed is not added
// again (false), so repeated game starts keep the list as it was.
bool zAddSearchDirectory(const zString& directory);
bool zRemoveSearchDirectory(const zString& directory);
const ztLinkedList<zString>& zSearchDirectories();

// Back to the start state: disk current, nothing mounted, no search
// directories, empty memory cache. For tests and tools.
void zResetFileSystems();

// "disc:" resolution. Answers the file system and sets name_out to the name
// without the prefix; explicit is true when the prefix was given.
zIOBaseFS* zResolveFS(const zString& name, zString& name_out, bool& explicit_disc);

// Opens through the whole look-up order; *fs_out receives the file system
// that opened the handle (close it there). Null when nothing opens.
zIOHandle* zOpenFile(const zString& name, bool read, bool write, bool append, zIOBaseFS** fs_out);
// Opens on one file system: the name as given, then (reads only) normalised,
// then under each search directory.
zIOHandle* zOpenWithSearchDirectories(zIOBaseFS* fs, const zString& name, bool read, bool write, bool append);

// The resolved file system's exists, then (names without "disc:") each mount.
bool zExists(const zString& name);
// Size through the look-up order; 0 when not found.
int64_t zGetFileSize(const zString& name);
// Whole file through the look-up order. Files above 1 GiB are refused.
// False (without logging: a missing file is the caller's to report) when
// nothing opens; a failed read is logged.
bool zLoadWholeFile(const zString& name, std::vector<uint8_t>& bytes);
// Writes through the resolved file system only.
bool zSaveWholeFile(const zString& name, const void* data, size_t size);
bool zCopyFile(const zString& source, const zString& destination);

// Turns a file name into a resource name: normalises it in place and removes
// the first search directory it starts with, together with the '/' after it.
// A directory matches only at a path boundary ("data" matches "data/x" but
// never "database/x"). False for an empty name or when nothing matched.
bool zStripSearchDirectory(zString& name);

// Loads the file through the layer into the memory cache (unless cached
// already, or empty), and logs the cache's memory consumption.
bool zCacheFile(const zString& name);
