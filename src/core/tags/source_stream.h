#pragma once

#include "core/audio/source_file.h"

#include <memory>

#include <taglib/tiostream.h>

// A source file as TagLib's stream, read-only, with a position of its own: the tag reader reads
// the opening the rest of a conversion reads.
class SourceStream : public TagLib::IOStream {
public:
    explicit SourceStream(std::shared_ptr<const audio::SourceFile> file);

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p = Beginning) override;
    void clear() override {}
    long tell() const override { return position_; }
    long length() override;
    void truncate(long) override {}

private:
    std::shared_ptr<const audio::SourceFile> file_;
    QByteArray name_;
    long position_ = 0;
};
