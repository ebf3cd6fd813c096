#pragma once
// The threads that read audio files for the alignment views, apart from Qt's global pool.
//
// Qt 6.4's raster paint engine splits large fills into jobs on the global pool and waits for them,
// so a global pool kept busy by long file reads stalls the painting of every window. Work that holds
// a thread for long (a whole song's waveform) runs here instead.

class QThreadPool;

namespace harmolade {

QThreadPool& alignmentPool();

}  // namespace harmolade
