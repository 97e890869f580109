/*
 * Demuxes a movie without decoding it and gathers per-stream facts, and separately walks the
 * file's raw bytes for its box layout. In probeMovie the stream parameters are read first, then
 * one pass over the packets fills the counts, key times and digests. Facts and hashes are both
 * indexed by stream number, so they must be filled in the same order.
 */
#pragma once

// Reading back what the media tests wrote: streams, packets and the top-level boxes of a movie.

#include "platform/media/ffmpeg/FFmpeg.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace orvixel::test {

struct StreamFacts {
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  QString codec;
  int width = 0, height = 0;
  int sampleRate = 0, channels = 0;
  int profile = 0;
  int packets = 0;
  int keyPackets = 0;
  std::vector<double> keyTimes;  // seconds
  QByteArray digest;             // of every packet's bytes, in order
};

struct MovieFacts {
  double duration = 0;
  std::vector<StreamFacts> streams;
};

inline MovieFacts probeMovie(const QString& path) {
  ff::Input input = ff::openInput(path);
  MovieFacts facts;
  // The container's duration is in AV_TIME_BASE units, so 2500000 becomes 2.5 s; an unknown one is
  // not positive and becomes 0.
  facts.duration = input->duration > 0 ? double(input->duration) / AV_TIME_BASE : 0;
  std::vector<std::unique_ptr<QCryptographicHash>> hashes;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVCodecParameters* p = input->streams[i]->codecpar;
    StreamFacts s;
    s.type = p->codec_type;
    s.codec = QString::fromLatin1(avcodec_get_name(p->codec_id));
    s.width = p->width;
    s.height = p->height;
    s.sampleRate = p->sample_rate;
    s.channels = p->ch_layout.nb_channels;
    s.profile = p->profile;
    facts.streams.push_back(s);
    hashes.push_back(std::make_unique<QCryptographicHash>(QCryptographicHash::Sha1));
  }
  ff::Packet packet = ff::makePacket();
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    StreamFacts& s = facts.streams[size_t(packet->stream_index)];
    ++s.packets;
    if (packet->flags & AV_PKT_FLAG_KEY) {
      ++s.keyPackets;
      // Timestamps count in the stream's own time base: a pts of 45000 at 1/90000 is 0.5 s.
      s.keyTimes.push_back(double(packet->pts) *
                           av_q2d(input->streams[packet->stream_index]->time_base));
    }
    hashes[size_t(packet->stream_index)]->addData(
        QByteArrayView(reinterpret_cast<const char*>(packet->data), packet->size));
    // Releases the packet's data before the next read reuses the packet, so the hash has to take
    // the bytes first.
    av_packet_unref(packet.get());
  }
  for (size_t i = 0; i < hashes.size(); ++i) facts.streams[i].digest = hashes[i]->result();
  return facts;
}

// The four-character types of the file's top-level boxes, in order.
inline QStringList topLevelBoxes(const QString& path) {
  QFile file(path);
  QStringList boxes;
  if (!file.open(QIODevice::ReadOnly)) return boxes;
  const QByteArray data = file.readAll();
  qsizetype at = 0;
  while (at + 8 <= data.size()) {
    quint64 size = quint32(uchar(data[at]) << 24 | uchar(data[at + 1]) << 16 |
                           uchar(data[at + 2]) << 8 | uchar(data[at + 3]));
    boxes << QString::fromLatin1(data.mid(at + 4, 4));
    // A 32-bit size of 1 means the real size follows the type as 64 bits, most significant byte
    // first.
    if (size == 1 && at + 16 <= data.size()) {
      size = 0;
      for (int i = 0; i < 8; ++i) size = size << 8 | uchar(data[at + 8 + i]);
    }
    // Steps below the 8-byte header would stall or misalign the walk. A size of 0, meaning the box
    // runs to the end of the file, also stops here, with its type already listed.
    if (size < 8) break;
    at += qsizetype(size);
  }
  return boxes;
}

inline int countOf(const MovieFacts& f, AVMediaType type) {
  int n = 0;
  for (const auto& s : f.streams) n += s.type == type;
  return n;
}

}  // namespace orvixel::test
