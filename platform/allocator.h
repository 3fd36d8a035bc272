#pragma once

// The memory allocator's settings for the programs that move large packets.
namespace OXTPlatform {

// glibc gives the free top of a thread's heap back to the system once a few
// hundred kilobytes lie there, so that every 100 KB packet of a transfer
// came in fresh pages, each faulted in and cleared on its first touch: the
// copies and checksums of a media fetch spent more time on that than on
// their bytes. Up to 16 MB of freed memory now stay with each heap for the
// next packets; single blocks of 4 MB and more are still mapped apart and
// given back when freed. Called first thing in main().
void tuneAllocator();

} // namespace OXTPlatform
