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

    // Up to buffer.size() / channels() whole frames, interleaved; the count read, 0 at the end.
    // Raises invalid file format (321) for a file whose content cannot be read on.
    std::size_t read(std::span<float> buffer);

  private:
    struct Impl;
    explicit SoundFileReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tonemak
