#include "audio/sonaris/savmpademuxer.h"

sAV_MPADemuxer::~sAV_MPADemuxer() { Release(); }
bool sAV_MPADemuxer::SkipID3(bool) { return false; }
bool sAV_MPADemuxer::TestDemux(sAV_Stream&) { return false; }
bool sAV_MPADemuxer::Demux(sAV_Stream&) { return true; }
bool sAV_MPADemuxer::Seek(sAV_Stream&, int32_t) { return false; }
void sAV_MPADemuxer::Release() {}
