/*
 * Packs files and byte buffers into a set of cabinets, each held to the segment size, and hands
 * them over one at a time. Adding an input only queues its entry; Finish then reads the data, cuts
 * it into 32 KiB blocks, compresses them and places each in the current cabinet, dividing a block
 * between two cabinets where necessary. File entries wait until the block they begin in is placed,
 * because only then is their cabinet known. The running size in used_ decides every placement, so
 * whatever Serialize writes has to be counted there too.
 */
#include "tools/cab_writer.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "tamlib/bytes.h"
#include "tamlib/error.h"
#include "tools/fs_path.h"

namespace Brantlow::Pack {

namespace {

constexpr uint32_t kBlockSize = 32768;
constexpr uint32_t kBlockHeader = 8;            // CFDATA without reserve
constexpr uint32_t kLargestBlock = kBlockSize + 64;  // a compressed block never grows beyond this
// The smallest useful piece of a split block is its header and one byte. This much space is kept
// free so that a folder's next block can at least begin in the same cabinet.
constexpr uint32_t kMinimumSplit = kBlockHeader + 1;
constexpr uint32_t kFolderEntry = 8;
constexpr uint32_t kFileEntry = 16;
// This is 65534 blocks of 32768 bytes, so the block count of a folder within the limit also fits
// its 16-bit field.
constexpr uint32_t kFolderLimit = 0x7FFF0000;  // folder offsets are 32-bit
// These values replace the folder index of a file whose data began in the previous cabinet, goes
// on in the next, or both.
constexpr uint16_t kContinuedFromPrevious = 0xFFFD;
constexpr uint16_t kContinuedToNext = 0xFFFE;
constexpr uint16_t kContinuedBoth = 0xFFFF;

// An empty text still writes its terminating zero, which Serialize uses for the empty disk names.
void PutText(Tamlib::Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// The checksum of the cabinet format: 32-bit words little-endian, XORed.
uint32_t Checksum(const unsigned char* data, size_t size, uint32_t seed) {
  uint32_t sum = seed;
  size_t words = size / 4;
  for (size_t i = 0; i < words; ++i, data += 4)
    sum ^= Tamlib::ReadU32(data);
  // The one to three bytes left over are taken with the first one highest, unlike the words above:
  // 01 02 03 gives 0x010203.
  uint32_t rest = 0;
  switch (size % 4) {
    case 3: rest |= static_cast<uint32_t>(*data++) << 16; [[fallthrough]];
    case 2: rest |= static_cast<uint32_t>(*data++) << 8; [[fallthrough]];
    case 1: rest |= *data; break;
    default: break;
  }
  return sum ^ rest;
}

void AppendBlock(Tamlib::Bytes& out, const unsigned char* data, uint32_t size, uint32_t uncompressed) {
  unsigned char sizes[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                            static_cast<unsigned char>(uncompressed), static_cast<unsigned char>(uncompressed >> 8)};
  // The sum runs over the data first and then, seeded with that result, over the four size bytes,
  // although these come before the data in the cabinet.
  Tamlib::AppendU32(out, Checksum(sizes, 4, Checksum(data, size, 0)));
  out.insert(out.end(), sizes, sizes + 4);
  out.insert(out.end(), data, data + size);
}

struct FileEntry {
  uint32_t size = 0, offset = 0;
  uint16_t folder = 0, date = 0, time = 0, attributes = 0;
  std::string name;
  // Must match what Serialize writes for a file: "setup.exe" takes 16 + 9 + 1 = 26 bytes.
  uint32_t EntrySize() const { return kFileEntry + static_cast<uint32_t>(name.size()) + 1; }
};

struct FolderEntry {
  uint32_t data_start = 0;  // within the cabinet's data area
  uint32_t blocks = 0;
  uint16_t type = 0;
};

// Only the last folder may receive blocks, because the blocks of a folder have to lie in one run
// in the data area.
struct CabinetImage {
  std::vector<FolderEntry> folders;
  std::vector<FileEntry> files;
  Tamlib::Bytes data;
};

struct Input {
  std::filesystem::path source;  // empty: `data` holds the bytes
  Tamlib::Bytes data;
  FileEntry entry;
};

// May add a flag to the attributes, so callers set those first. The limit of 255 counts UTF-8
// bytes, not characters.
std::string StoredName(const std::wstring& name, uint16_t& attributes) {
  std::wstring text = name;
  std::replace(text.begin(), text.end(), L'/', L'\\');
  bool ascii = std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
  if (!ascii) attributes |= 0x80;  // the name is UTF-8
  std::string stored = Tamlib::ToUtf8(text);
  if (stored.empty() || stored.size() > 255) throw Tamlib::Error(L"Invalid name in cabinet: '" + name + L"'");
  return stored;
}

}  // namespace

DosStamp DosStampOfFile(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  auto written = fs::last_write_time(path, error);
  if (error) return {};
  // Exact, so that the same file always gets the same stamp.
  auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      fs::file_time_type::clock::to_sys(written));
  std::time_t seconds = std::chrono::system_clock::to_time_t(system);
  std::tm* local = std::localtime(&seconds);
  // The year has seven bits counted from 1980, which ends at 2107. A time outside that range gives
  // the default stamp.
  if (!local || local->tm_year < 80 || local->tm_year > 207) return {};
  // 5 March 2024 becomes 44 << 9 | 3 << 5 | 5 = 0x5865, and 13:45:31 becomes 0x6DAF, as seconds
  // are kept in steps of two.
  return {static_cast<uint16_t>((local->tm_year - 80) << 9 | (local->tm_mon + 1) << 5 | local->tm_mday),
          static_cast<uint16_t>(local->tm_hour << 11 | local->tm_min << 5 | local->tm_sec / 2)};
}

class CabWriter::Impl {
 public:
  explicit Impl(CabOptions options) : options_(std::move(options)) {
    // The floor is 4 * 32832 = 131328 bytes, well above one block: PlaceBlock puts a block it
    // moves on into a fresh cabinet without checking the size again.
    if (options_.segment_size < 4 * kLargestBlock)
      throw Tamlib::Error(L"Segment size too small: " + std::to_wstring(options_.segment_size) + L" bytes");
    // Negative window bits give raw deflate without a zlib header. The window of 2^15 bytes is
    // exactly one block, so the previous block is all the history a block can use.
    if (deflateInit2(&z_, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw Tamlib::Error(L"Cannot initialise zlib");
  }
  ~Impl() { deflateEnd(&z_); }

  std::vector<Input> inputs;
  void Finish(const std::function<void(int, Tamlib::Bytes)>& take);

 private:
  uint32_t BaseHeader(int number) const;
  void StartCabinet();
  void CloseCabinet();
  void StartFolder();
  void EndFolder();
  void BeginFile(const FileEntry& entry);
  void Feed(const unsigned char* data, size_t size);
  void PlaceBlock(bool last_in_folder);
  void ListPending();
  Tamlib::Bytes Compress();
  Tamlib::Bytes Serialize(const CabinetImage& cab, size_t index, bool last) const;

  CabOptions options_;
  z_stream z_ = {};
  std::function<void(int, Tamlib::Bytes)> take_;
  int finished_ = 0;  // cabinets handed over
  CabinetImage current_;
  uint32_t used_ = 0;  // bytes the current cabinet takes so far, header included
  bool folder_open_ = false;
  bool folder_here_ = false;     // the open folder has an entry in the current cabinet
  bool folder_spanned_ = false;  // it continues from an earlier cabinet
  uint32_t folder_offset_ = 0;   // uncompressed bytes of the open folder
  Tamlib::Bytes pending_;        // the block being filled
  Tamlib::Bytes dictionary_;     // the folder's previous block
  // Files that have begun, but whose first block is not placed yet.
  std::vector<FileEntry> pending_files_;
  // What their entries will add to used_, without the entry of a folder that is not listed yet.
  uint32_t pending_growth_ = 0;
};

uint32_t CabWriter::Impl::BaseHeader(int number) const {
  // Each name costs its length plus two zero bytes, one to end it and one for the empty disk name.
  // If the next cabinet is "a2.cab", the first one starts at 36 + 6 + 2 = 44 bytes.
  uint32_t size = 36;
  if (number > 1) size += static_cast<uint32_t>(Tamlib::ToUtf8(options_.cabinet_name(number - 1)).size()) + 2;
  // The next name is reserved in every cabinet: whether one follows is known only at the end.
  return size + static_cast<uint32_t>(Tamlib::ToUtf8(options_.cabinet_name(number + 1)).size()) + 2;
}

void CabWriter::Impl::StartCabinet() {
  current_ = {};
  // finished_ must already count the cabinet just closed, since the header size depends on the
  // names of the neighbours. folder_open_ is left alone, because a folder may go on across the
  // border.
  used_ = BaseHeader(finished_ + 1);
  folder_here_ = false;
}

// A cabinet closed before the end has a next one.
void CabWriter::Impl::CloseCabinet() {
  take_(finished_ + 1, Serialize(current_, static_cast<size_t>(finished_), false));
  ++finished_;
  StartCabinet();
}

// Only resets the state; the folder gets its entry when ListPending runs for its first block. The
// dictionary is cleared because the first block of a folder has no earlier one to refer to.
void CabWriter::Impl::StartFolder() {
  folder_open_ = true;
  folder_here_ = false;
  folder_spanned_ = false;
  folder_offset_ = 0;
  dictionary_.clear();
}

void CabWriter::Impl::EndFolder() {
  if (!folder_open_) return;
  if (!pending_.empty()) PlaceBlock(true);
  if (!pending_files_.empty()) ListPending();  // empty files at the end of the data
  folder_open_ = false;
}

// Has to run before the block is appended, since the start of a new folder is taken from the
// present size of the data area.
void CabWriter::Impl::ListPending() {
  if (!folder_here_) {
    current_.folders.push_back({static_cast<uint32_t>(current_.data.size()), 0,
                                static_cast<uint16_t>(options_.compression == CabCompression::Mszip ? 1 : 0)});
    used_ += kFolderEntry;
    folder_here_ = true;
  }
  for (FileEntry& entry : pending_files_) {
    entry.folder = static_cast<uint16_t>(current_.folders.size() - 1);
    used_ += entry.EntrySize();
    current_.files.push_back(std::move(entry));
  }
  pending_files_.clear();
  pending_growth_ = 0;
  if (current_.files.size() > 0xFFFF || current_.folders.size() > 0xFFFF)
    throw Tamlib::Error(L"Too many files for one cabinet");
}

// A file joins the open folder only when the block it begins in is sure to fit
// whole into the current cabinet: so a block that has to be split holds the
// data of one file only, the one that spans.
void CabWriter::Impl::BeginFile(const FileEntry& entry) {
  // The reserve assumes the largest possible block, 8 + 32832 bytes, and 9 more for the start of
  // the one after it, as the compressed size is not known yet.
  uint32_t growth = pending_growth_ + entry.EntrySize() + (folder_here_ ? 0 : kFolderEntry);
  bool fits = static_cast<uint64_t>(used_) + growth + kBlockHeader + kLargestBlock + kMinimumSplit <=
              options_.segment_size;
  if (!folder_open_ || folder_spanned_ || !fits || static_cast<uint64_t>(folder_offset_) + entry.size > kFolderLimit) {
    EndFolder();
    StartFolder();
  }
  FileEntry placed = entry;
  // The offset counts uncompressed bytes, including those still in pending_: after a file of 40000
  // bytes the next one starts at 40000, of which 32768 are placed and 7232 are waiting.
  placed.offset = folder_offset_;
  pending_growth_ += placed.EntrySize();
  pending_files_.push_back(std::move(placed));
}

void CabWriter::Impl::Feed(const unsigned char* data, size_t size) {
  while (size > 0) {
    size_t take = std::min<size_t>(size, kBlockSize - pending_.size());
    pending_.insert(pending_.end(), data, data + take);
    data += take;
    size -= take;
    folder_offset_ += static_cast<uint32_t>(take);
    // A full block is placed at once, so pending_ is empty at the end of a folder whose size is a
    // multiple of 32768.
    if (pending_.size() == kBlockSize) PlaceBlock(false);
  }
}

Tamlib::Bytes CabWriter::Impl::Compress() {
  if (options_.compression == CabCompression::Stored) return pending_;
  // MSZIP: "CK", then a complete deflate stream that may refer to the previous block.
  deflateReset(&z_);
  // The dictionary has to be set after the reset and before any input is compressed.
  if (!dictionary_.empty()) deflateSetDictionary(&z_, dictionary_.data(), static_cast<uInt>(dictionary_.size()));
  // With this much room a single deflate call can finish the stream; the unused end is cut off
  // below.
  Tamlib::Bytes out(2 + deflateBound(&z_, static_cast<uLong>(pending_.size())) + 16);
  out[0] = 'C';
  out[1] = 'K';
  z_.next_in = pending_.data();
  z_.avail_in = static_cast<uInt>(pending_.size());
  z_.next_out = out.data() + 2;
  z_.avail_out = static_cast<uInt>(out.size() - 2);
  if (deflate(&z_, Z_FINISH) != Z_STREAM_END) throw Tamlib::Error(L"zlib could not compress a block");
  out.resize(out.size() - z_.avail_out);
  if (out.size() > kLargestBlock) throw Tamlib::Error(L"zlib made a block larger than the cabinet format allows");
  return out;
}

// Puts the waiting block whole into this cabinet, moves it whole to the next, or splits it between
// the two.
void CabWriter::Impl::PlaceBlock(bool last_in_folder) {
  Tamlib::Bytes block = Compress();
  const auto uncompressed = static_cast<uint32_t>(pending_.size());
  // Compress has used the old dictionary by now, and the size was taken above, so this block can
  // become the dictionary of the next one.
  dictionary_.swap(pending_);
  pending_.clear();
  const auto size = static_cast<uint32_t>(block.size());
  const uint64_t segment = options_.segment_size;
  uint32_t growth = pending_growth_ + (folder_here_ ? 0 : kFolderEntry);
  // Unless the folder ends here, room for a minimal piece stays free. This is why a later block of
  // the folder can always be split rather than moved on.
  uint32_t tail = last_in_folder ? 0 : kMinimumSplit;

  if (used_ + growth + kBlockHeader + size + tail <= segment) {
    ListPending();
    AppendBlock(current_.data, block.data(), size, uncompressed);
    current_.folders.back().blocks++;
    used_ += kBlockHeader + size;
    return;
  }
  if (used_ + growth + kMinimumSplit > segment) {
    // Not even a part fits: only the first block of a folder can move on whole.
    if (folder_here_ || folder_spanned_) throw Tamlib::Error(L"Internal error laying out the cabinet set");
    // The cabinet is closed before the files are listed, so that their entries land in the new one
    // together with their data.
    CloseCabinet();
    ListPending();
    AppendBlock(current_.data, block.data(), size, uncompressed);
    current_.folders.back().blocks++;
    used_ += kBlockHeader + size;
    return;
  }

  // Split: the first part ends this cabinet with an uncompressed size of 0,
  // the rest opens the next one, whose first folder continues this one.
  ListPending();
  // ListPending has already raised used_, so this is the room really left. With a segment of
  // 200000, 199000 used and a block of 5000, the first part gets 992 bytes and the rest 4008. At
  // least one byte is left for the next cabinet.
  uint32_t first = std::min<uint32_t>(static_cast<uint32_t>(segment - used_ - kBlockHeader), size - 1);
  AppendBlock(current_.data, block.data(), first, 0);
  current_.folders.back().blocks++;
  // Copied before its folder index is changed and before CloseCabinet empties current_. The copy
  // keeps the size and offset of the whole file.
  FileEntry spanning = current_.files.back();
  // A file that already came from the previous cabinet and now goes on again is marked as both.
  current_.files.back().folder =
      current_.files.back().folder == kContinuedFromPrevious ? kContinuedBoth : kContinuedToNext;
  CloseCabinet();
  // Created with a count of one, for the rest of the block appended below.
  current_.folders.push_back({0, 1, static_cast<uint16_t>(options_.compression == CabCompression::Mszip ? 1 : 0)});
  spanning.folder = kContinuedFromPrevious;
  used_ += kFolderEntry + spanning.EntrySize() + kBlockHeader + (size - first);
  current_.files.push_back(std::move(spanning));
  AppendBlock(current_.data, block.data() + first, size - first, uncompressed);
  folder_here_ = true;
  // Stays set until the next folder starts, which makes BeginFile open a new folder for the file
  // that follows.
  folder_spanned_ = true;
}

Tamlib::Bytes CabWriter::Impl::Serialize(const CabinetImage& cab, size_t index, bool last) const {
  const int number = static_cast<int>(index) + 1;
  // Bit 0 announces a previous cabinet and bit 1 a next one: a lone cabinet has 0, the first of
  // several 2, a middle one 3 and the last 1.
  uint16_t flags = (index > 0 ? 1 : 0) | (last ? 0 : 2);
  Tamlib::Bytes names;
  if (flags & 1) {
    PutText(names, Tamlib::ToUtf8(options_.cabinet_name(number - 1)));
    PutText(names, "");
  }
  if (flags & 2) {
    PutText(names, Tamlib::ToUtf8(options_.cabinet_name(number + 1)));
    PutText(names, "");
  }
  Tamlib::Bytes files;
  for (const FileEntry& f : cab.files) {
    Tamlib::AppendU32(files, f.size);
    Tamlib::AppendU32(files, f.offset);
    Tamlib::AppendU16(files, f.folder);
    Tamlib::AppendU16(files, f.date);
    Tamlib::AppendU16(files, f.time);
    Tamlib::AppendU16(files, f.attributes);
    PutText(files, f.name);
  }
  // The header holds these offsets, so they are computed before anything is written. A lone
  // cabinet with one folder and the file "a.txt" has its entries at 44 and its data at 44 + 22 =
  // 66.
  const auto files_offset = static_cast<uint32_t>(36 + names.size() + kFolderEntry * cab.folders.size());
  const auto data_offset = static_cast<uint32_t>(files_offset + files.size());
  const auto total = static_cast<uint32_t>(data_offset + cab.data.size());

  Tamlib::Bytes out;
  out.reserve(total);
  out.insert(out.end(), {'M', 'S', 'C', 'F'});
  Tamlib::AppendU32(out, 0);
  Tamlib::AppendU32(out, total);
  Tamlib::AppendU32(out, 0);
  Tamlib::AppendU32(out, files_offset);
  Tamlib::AppendU32(out, 0);
  out.push_back(3);  // version 1.3
  out.push_back(1);
  Tamlib::AppendU16(out, static_cast<uint32_t>(cab.folders.size()));
  Tamlib::AppendU16(out, static_cast<uint32_t>(cab.files.size()));
  Tamlib::AppendU16(out, flags);
  Tamlib::AppendU16(out, options_.set_id);
  Tamlib::AppendU16(out, static_cast<uint32_t>(index));
  out.insert(out.end(), names.begin(), names.end());
  for (const FolderEntry& folder : cab.folders) {
    // Folder starts were counted from the beginning of the data area and become offsets in the
    // cabinet here.
    Tamlib::AppendU32(out, data_offset + folder.data_start);
    Tamlib::AppendU16(out, folder.blocks);
    Tamlib::AppendU16(out, folder.type);
  }
  out.insert(out.end(), files.begin(), files.end());
  out.insert(out.end(), cab.data.begin(), cab.data.end());
  return out;
}

void CabWriter::Impl::Finish(const std::function<void(int, Tamlib::Bytes)>& take) {
  // Neither Cabinet.dll nor libmspack opens a cabinet without files.
  if (inputs.empty()) throw Tamlib::Error(L"No files to put into a cabinet");
  take_ = take;
  StartCabinet();
  // Empty files go first, at the start of the first folder: after a spanning
  // file they would need a folder without data of their own.
  std::stable_partition(inputs.begin(), inputs.end(), [](const Input& in) { return in.entry.size == 0; });
  std::vector<unsigned char> buffer(1 << 16);
  for (Input& input : inputs) {
    BeginFile(input.entry);
    if (input.source.empty()) {
      Feed(input.data.data(), input.data.size());
      continue;
    }
    std::ifstream in(input.source, std::ios::binary);
    uint64_t left = input.entry.size;
    // Reads no more than the size recorded by AddFile: bytes added to the file since then are left
    // out, and a file that became shorter is an error.
    while (in && left > 0) {
      in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(std::min<uint64_t>(left, buffer.size())));
      auto got = static_cast<size_t>(in.gcount());
      if (got == 0) break;
      Feed(buffer.data(), got);
      left -= got;
    }
    if (left != 0) throw Tamlib::Error(L"Error reading '" + WideOf(input.source) + L"'");
  }
  EndFolder();
  // The last cabinet does not go through CloseCabinet, which would name a next one.
  take_(finished_ + 1, Serialize(current_, static_cast<size_t>(finished_), true));
  ++finished_;
  current_ = {};
}

CabWriter::CabWriter(CabOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
CabWriter::~CabWriter() = default;

void CabWriter::AddFile(const std::wstring& stored_name, const std::filesystem::path& source) {
  std::error_code error;
  uintmax_t size = std::filesystem::file_size(source, error);
  if (error) throw Tamlib::Error(L"Error reading '" + WideOf(source) + L"'");
  // Cabinet entries store the size in 32 bits.
  if (size >= 0xFFFFFFFFull) throw Tamlib::Error(L"File too large for a cabinet: '" + WideOf(source) + L"'");
  Input input;
  input.source = source;
  input.entry.size = static_cast<uint32_t>(size);
  DosStamp stamp = DosStampOfFile(source);
  input.entry.date = stamp.date;
  input.entry.time = stamp.time;
  auto permissions = std::filesystem::status(source, error).permissions();
  bool read_only = !error && (permissions & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
  // Archive is 0x20 and read-only 1, so a read-only file gets 0x21, or 0xA1 once StoredName has
  // marked a UTF-8 name.
  input.entry.attributes = static_cast<uint16_t>(0x20 | (read_only ? 1 : 0));
  input.entry.name = StoredName(stored_name, input.entry.attributes);
  impl_->inputs.push_back(std::move(input));
}

void CabWriter::AddData(const std::wstring& stored_name, const Tamlib::Bytes& data, DosStamp stamp,
                        uint16_t attributes) {
  if (data.size() >= 0xFFFFFFFFull) throw Tamlib::Error(L"File too large for a cabinet: '" + stored_name + L"'");
  Input input;
  // The bytes are copied, so the caller need not keep them until Finish.
  input.data = data;
  input.entry.size = static_cast<uint32_t>(data.size());
  input.entry.date = stamp.date;
  input.entry.time = stamp.time;
  input.entry.attributes = attributes;
  input.entry.name = StoredName(stored_name, input.entry.attributes);
  impl_->inputs.push_back(std::move(input));
}

// Keeps the whole set in memory, whereas the overload below lets the caller dispose of each
// cabinet as it comes.
std::vector<Tamlib::Bytes> CabWriter::Finish() {
  std::vector<Tamlib::Bytes> cabinets;
  impl_->Finish([&](int, Tamlib::Bytes cabinet) { cabinets.push_back(std::move(cabinet)); });
  return cabinets;
}

void CabWriter::Finish(const std::function<void(int, Tamlib::Bytes)>& take) { impl_->Finish(take); }

}  // namespace Brantlow::Pack
