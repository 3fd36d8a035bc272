#pragma once

// The memory allocator's settings for the programs that move large packets.
namespace OXTPlatform {

// glibc gives the free top of a heap back to the system once a few hundred
// kilobytes lie there. A transfer makes its 100 KB packets in one thread
// (the service's dispatcher) and frees them in another (the socket's, once
// sent), so that every window of packets came in fresh pages, faulted in
// and cleared on first touch: encoding a chunk took twice as long as in
// memory already in use. Up to 16 MB of freed memory now stay with each
// heap for the next packets; single blocks of 4 MB and more are still
// mapped apart and given back when freed. Called first thing in main().
void tuneAllocator();

// Blocks of this size and more are mapped apart from the heaps (once
// tuneAllocator has run): the pages they leave go back to the system when
// they are freed, and growing one moves no bytes.
constexpr int kMappedApartBytes = 4 * 1024 * 1024;

// At most that many heaps for all the threads: each keeps what it freed up
// to its trim bound, and a process whose connections come and go in many
// threads would keep that many times over. Called after tuneAllocator().
void boundHeapCount(int heaps);

// Gives the free memory of every heap back to the system (glibc's
// malloc_trim): after an outsized message, whose parse spread over the heap
// what the allocator would otherwise keep. Costs a few milliseconds.
void releaseFreeMemory();

} // namespace OXTPlatform
