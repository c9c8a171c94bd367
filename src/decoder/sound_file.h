#pragma once

// Sound files as the decoder reads them: through libsndfile, which takes every format it knows
// by the file's content, whatever its name.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tonemak {

// One sound file open for reading, from a path or from bytes in memory, its frames read in
// pieces as floats of full scale -1 to 1.
class SoundFileReader {
  public:
    // Failures: the file errors for the path (53, 76, 70, 75), and invalid file format (321)
    // for a file that is no sound file.
    static SoundFileReader openFile(const std::string& path);
    // `bytes` must outlive the reader.
    static SoundFileReader openBytes(std::span<const std::uint8_t> bytes);

    SoundFileReader(SoundFileReader&&) noexcept;
    SoundFileReader& operator=(SoundFileReader&&) noexcept;
    ~SoundFileReader();

    double sampleRate() const;
    int channels() const;
    // As the file's header gives it; 0 where it does not say.
    std::int64_t frames() const;

    // What one read gave: `frames` whole frames, interleaved, after `skipped` frames that the
    // file could not give (a damaged frame); both 0 at the end of the file. `restUnread`: the
    // file could not be read on, and does not say how long it is.
    struct Piece {
        std::size_t frames = 0;
        std::int64_t skipped = 0;
        bool restUnread = false;
    };
    // Up to buffer.size() / channels() frames. Where the file cannot be read on (a compressed
    // frame that is damaged, a file that ends before its header says), the reader looks for
    // the first place after it from which it reads again, and goes on there; where there is
    // none, the rest up to the length the header gives is skipped.
    Piece read(std::span<float> buffer);

  private:
    struct Impl;
    explicit SoundFileReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tonemak
