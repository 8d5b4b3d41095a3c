/*
 * Decodes video files with FFmpeg and plays them on engine time. next() asks the codec for a
 * frame, feeds it another packet whenever it needs more input, and converts the result to RGBA.
 * The player pulls frames through advanceTo(), which holds back one decoded frame until its time
 * comes and passes due ones to show(), where they reach the renderer. Clip time is engine time
 * minus startedAt_, so Play() sets that before its first advance, and a loop moves it on by the
 * clip's length. A null decoder_ means that nothing is playing.
 */
#include "platform/video/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <string_view>
#include <utility>

#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/renderers.h"
#include "platform/log/log.h"

namespace platform::video {

namespace {

// Pictures larger than this on a side are refused rather than decoded.
constexpr int kMaxSide = 4096;

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// Owns all the FFmpeg objects of one open file. Every pointer starts null and the free functions
// accept null, so open() can give up at any step and leave the clean-up to the destructor.
struct VideoDecoder::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  double timeBase = 0;
  std::int64_t startPts = 0;
  bool draining = false;
  std::string error;

  ~Impl() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

VideoDecoder::VideoDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& path, std::string* error) {
  // The library's own messages stay quiet: failures come back here and are logged by callers.
  av_log_set_level(AV_LOG_FATAL);
  auto impl = std::make_unique<Impl>();
  const auto fail = [error](std::string why) -> std::unique_ptr<VideoDecoder> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  int rc = avformat_open_input(&impl->format, path.c_str(), nullptr, nullptr);
  if (rc < 0) return fail("cannot open " + path + ": " + avError(rc));
  if ((rc = avformat_find_stream_info(impl->format, nullptr)) < 0) return fail("cannot read " + path + ": " + avError(rc));
  const AVCodec* decoder = nullptr;
  rc = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (rc < 0 || !decoder) return fail(path + " holds no video stream that can be decoded");
  impl->stream = rc;
  AVStream* stream = impl->format->streams[rc];
  impl->codec = avcodec_alloc_context3(decoder);
  if (!impl->codec || avcodec_parameters_to_context(impl->codec, stream->codecpar) < 0)
    return fail("cannot set up the decoder of " + path);
  impl->codec->thread_count = 1;
  if ((rc = avcodec_open2(impl->codec, decoder, nullptr)) < 0) return fail("cannot decode " + path + ": " + avError(rc));
  if (impl->codec->width <= 0 || impl->codec->height <= 0 || impl->codec->width > kMaxSide ||
      impl->codec->height > kMaxSide)
    return fail(path + ": the picture size is not usable");
  impl->frame = av_frame_alloc();
  impl->packet = av_packet_alloc();
  if (!impl->frame || !impl->packet) return fail("out of memory");
  impl->timeBase = av_q2d(stream->time_base);
  // Kept in the stream's own units; next() subtracts it so that clip time begins at 0. With a time
  // base of 1/90000 and a start of 9000, a frame stamped 12600 shows at 3600 / 90000 = 0.04 s.
  impl->startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(impl)));
}

int VideoDecoder::width() const { return impl_->codec->width; }
int VideoDecoder::height() const { return impl_->codec->height; }
const std::string& VideoDecoder::error() const { return impl_->error; }

bool VideoDecoder::next(ui::Texture& out, double& seconds) {
  Impl& d = *impl_;
  for (;;) {
    int rc = avcodec_receive_frame(d.codec, d.frame);
    if (rc == 0) {
      const int w = d.frame->width, h = d.frame->height;
      // Checked again although open() checked the codec's size, because a stream can change its
      // picture size midway. The limit also keeps the row stride and buffer size below within
      // range.
      if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        d.error = "a frame of an unusable size";
        return false;
      }
      // The scaler is reused while size and pixel format stay the same and is rebuilt when either
      // changes. Input and output sizes match, so only the format is converted.
      d.scaler = sws_getCachedContext(d.scaler, w, h, static_cast<AVPixelFormat>(d.frame->format), w, h,
                                      AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!d.scaler) {
        d.error = "cannot convert the frames' pixel format";
        return false;
      }
      out.width = w;
      out.height = h;
      out.channels = 4;
      out.pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
      std::uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
      int strides[4] = {w * 4, 0, 0, 0};
      sws_scale(d.scaler, d.frame->data, d.frame->linesize, 0, h, planes, strides);
      const std::int64_t pts = d.frame->best_effort_timestamp != AV_NOPTS_VALUE ? d.frame->best_effort_timestamp
                                                                              : d.frame->pts;
      seconds = pts == AV_NOPTS_VALUE ? 0 : static_cast<double>(pts - d.startPts) * d.timeBase;
      av_frame_unref(d.frame);
      return true;
    }
    if (rc == AVERROR_EOF) return false;
    if (rc != AVERROR(EAGAIN)) {
      d.error = "decoding failed: " + avError(rc);
      return false;
    }
    // The codec wants more input, but the file has no more to give.
    if (d.draining) return false;
    rc = av_read_frame(d.format, d.packet);
    if (rc < 0) {
      if (rc != AVERROR_EOF) d.error = "reading failed: " + avError(rc);
      // A null packet tells the codec that input has ended, so it releases the frames it still
      // holds for reordering. After a read error those frames are still delivered, and the error
      // text stays set for the caller to find at the end.
      d.draining = true;
      avcodec_send_packet(d.codec, nullptr);
      continue;
    }
    if (d.packet->stream_index == d.stream) {
      rc = avcodec_send_packet(d.codec, d.packet);
      // A damaged packet is skipped; the frames around it still show.
      if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
        av_packet_unref(d.packet);
        d.error = "decoding failed: " + avError(rc);
        return false;
      }
    }
    av_packet_unref(d.packet);
  }
}

// The codec must be flushed after the seek, or it would stay in its drained state and go on
// reporting the end. Clearing draining lets next() read packets again.
bool VideoDecoder::rewind() {
  Impl& d = *impl_;
  if (av_seek_frame(d.format, d.stream, d.startPts, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(d.codec);
  d.draining = false;
  d.error.clear();
  return true;
}

// --- VideoPlayer ---

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::start() {
  if (playOnAwake) Play();
}

void VideoPlayer::Play() {
  Stop();
  texture_.reset();
  // Takes the previous clip's picture off the renderer, so a failed open does not leave it
  // showing.
  if (Renderer* r = targetMaterialRenderer.get()) r->textures.erase(targetMaterialProperty);
  std::string path = url;
  constexpr std::string_view kFile = "file://";
  if (path.rfind(kFile, 0) == 0) path.erase(0, kFile.size());
  if (path.find("://") != std::string::npos) {
    log::Errorf("VideoPlayer: {} is not a local file; only files play", url);
    return;
  }
  std::string why;
  decoder_ = VideoDecoder::open(path, &why);
  if (!decoder_) {
    log::Errorf("VideoPlayer: cannot play {}: {}", url, why);
    return;
  }
  startedAt_ = engine().time();
  lastFrame_ = frameStep_ = frameTime_ = 0;
  pending_ = false;
  // advanceTo() also returns false when the file ends straight after its first frame. A set
  // texture_ tells that case from a file that gave no picture, so a one-frame clip is kept.
  if (!advanceTo(0) && !texture_) {
    log::Errorf("VideoPlayer: {} has no frame that decodes{}{}", url, decoder_->error().empty() ? "" : ": ",
                decoder_->error());
    decoder_.reset();
  }
}

// Leaves texture_ and the renderer alone, so the current picture stays up. The waiting frame is
// dropped because it belongs to the old decoder.
void VideoPlayer::Stop() {
  decoder_.reset();
  pending_ = false;
}

void VideoPlayer::show(ui::Texture frame, double seconds) {
  // The first frame of a round has no predecessor, and equal or backward times would give a
  // useless step, so the previous step is kept in those cases.
  if (texture_ && seconds > lastFrame_) frameStep_ = seconds - lastFrame_;
  lastFrame_ = seconds;
  frameTime_ = seconds;
  // Each frame gets a texture object of its own, so whoever still holds the pointer from texture()
  // keeps an unchanged picture.
  texture_ = std::make_shared<const ui::Texture>(std::move(frame));
  if (Renderer* r = targetMaterialRenderer.get()) r->textures[targetMaterialProperty] = texture_;
}

// Shows every frame that is due and returns true once a later one is waiting, or false when the
// decoder has no more. With frames 0.04 s apart and clipTime 0.09, those at 0, 0.04 and 0.08 are
// shown in turn, the last one staying, and 0.12 waits in next_. A slow update therefore catches up
// instead of lagging.
bool VideoPlayer::advanceTo(double clipTime) {
  for (;;) {
    if (!pending_) {
      if (!decoder_->next(next_, nextTime_)) return false;
      pending_ = true;
    }
    // The first frame shows at once; later ones when their time has come.
    if (texture_ && nextTime_ > clipTime + 1e-9) return true;
    pending_ = false;
    show(std::move(next_), nextTime_);
  }
}

void VideoPlayer::update() {
  if (!decoder_) return;
  const double clipTime = engine().time() - startedAt_;
  if (advanceTo(clipTime)) return;
  // The clip lasts to the end of its last frame, which shows until then.
  const double length = lastFrame_ + (frameStep_ > 0 ? frameStep_ : 1.0 / 30);
  if (clipTime < length - 1e-9) return;
  // Logged before rewind(), which clears the error.
  if (!decoder_->error().empty()) log::Warningf("VideoPlayer: {}: {}", url, decoder_->error());
  if (!isLooping || !decoder_->rewind()) {
    decoder_.reset();  // the last frame stays
    return;
  }
  // Adding the length, rather than taking the current time, carries the overshoot into the next
  // round. If a 0.12 s clip started at 10 and the update comes at 10.13, the new start is 10.12
  // and the round begins 0.01 s in.
  startedAt_ += length;
  lastFrame_ = 0;
  texture_.reset();  // so that the first frame of the round shows at once
  if (!advanceTo(engine().time() - startedAt_)) decoder_.reset();
}

void registerVideo(ComponentRegistry& registry) {
  registry.add<VideoPlayer>(VideoPlayer::kTypeName)
      .field("url", &VideoPlayer::url)
      .field("isLooping", &VideoPlayer::isLooping)
      .field("playOnAwake", &VideoPlayer::playOnAwake)
      .field("targetMaterialRenderer", &VideoPlayer::targetMaterialRenderer)
      .field("targetMaterialProperty", &VideoPlayer::targetMaterialProperty);
}

}  // namespace platform::video
