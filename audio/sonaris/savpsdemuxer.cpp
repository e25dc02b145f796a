#include "audio/sonaris/savpsdemuxer.h"

sAV_PSDemuxer::~sAV_PSDemuxer() { Release(); }
bool sAV_PSDemuxer::TestDemux(sAV_Stream&) { return false; }
bool sAV_PSDemuxer::Init(sAV_Stream&, bool) { return false; }
bool sAV_PSDemuxer::Demux(sAV_Stream&) { return true; }
bool sAV_PSDemuxer::Seek(sAV_Stream&, int32_t) { return false; }
bool sAV_PSDemuxer::Parse(sAV_Stream&, const uint8_t*, int32_t, bool) { return true; }
void sAV_PSDemuxer::Release() {}
