#include "audio/sonaris/savovdemuxer.h"

sAV_OVDemuxer::~sAV_OVDemuxer() { Release(); }
bool sAV_OVDemuxer::TestDemux(sAV_Stream&) { return false; }
bool sAV_OVDemuxer::Init(sAV_Stream&, bool) { return false; }
bool sAV_OVDemuxer::Demux(sAV_Stream&) { return true; }
bool sAV_OVDemuxer::Seek(sAV_Stream&, int32_t) { return false; }
void sAV_OVDemuxer::Release() {}
