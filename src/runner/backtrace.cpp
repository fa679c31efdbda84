// Symbolising return addresses: dladdr and the object file's ELF symbol table for the function,
// the DWARF line table (`.debug_line`, versions 2 to 5) for the source line.
//
// What is read of an object file (64-bit ELF in the machine's byte order, else nothing):
//   the section headers and their names; `.symtab` with its string table; `.debug_line`, and for
//   the string forms of DWARF 5 `.debug_line_str` and `.debug_str`. A section that is compressed
//   (SHF_COMPRESSED), has no bytes in the file or lies outside it counts as absent.
// A line-table unit whose header is not understood (an unknown form, a zero line range) is
// skipped; a truncated one ends the search. Every loop consumes input or ends, so the work is
// bounded by the section's size.
#include "runner/backtrace.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace admin_cli::runner {
namespace {

using Bytes = std::vector<unsigned char>;

// A bounds-checked cursor over a section. A read past the end yields zeros and sets the failure,
// which stays set.
class Cursor {
public:
    explicit Cursor(std::span<const unsigned char> data, std::size_t at = 0) : data_(data), at_(at) {
        if (at_ > data_.size()) fail();
    }

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] std::size_t at() const { return at_; }
    [[nodiscard]] bool at_end() const { return !ok_ || at_ >= data_.size(); }

    template <class T>
    T fixed() {
        T value{};
        if (!ok_ || data_.size() - at_ < sizeof(T)) {
            fail();
            return value;
        }
        std::memcpy(&value, data_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }

    std::uint64_t uleb() {
        std::uint64_t value = 0;
        for (unsigned shift = 0;; shift += 7) {
            const auto byte = fixed<std::uint8_t>();
            if (!ok_) return 0;
            if (shift < 64) value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) return value;
        }
    }

    std::int64_t sleb() {
        std::uint64_t value = 0;
        unsigned shift = 0;
        std::uint8_t byte = 0;
        do {
            byte = fixed<std::uint8_t>();
            if (!ok_) return 0;
            if (shift < 64) value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            shift += 7;
        } while ((byte & 0x80) != 0);
        if (shift < 64 && (byte & 0x40) != 0) value |= ~std::uint64_t{0} << shift;
        return static_cast<std::int64_t>(value);
    }

    // A NUL-terminated string; valid while the section is.
    std::string_view text() {
        if (!ok_) return {};
        const void* nul = std::memchr(data_.data() + at_, 0, data_.size() - at_);
        if (nul == nullptr) {
            fail();
            return {};
        }
        const auto length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - (data_.data() + at_));
        std::string_view value(reinterpret_cast<const char*>(data_.data() + at_), length);
        at_ += length + 1;
        return value;
    }

    void seek(std::size_t at) {
        if (at > data_.size()) fail();
        if (ok_) at_ = at;
    }

    std::uint64_t offset(bool dwarf64) { return dwarf64 ? fixed<std::uint64_t>() : fixed<std::uint32_t>(); }

    void skip(std::uint64_t count) {
        if (!ok_ || data_.size() - at_ < count) {
            fail();
            return;
        }
        at_ += static_cast<std::size_t>(count);
    }

private:
    void fail() {
        ok_ = false;
        at_ = data_.size();
    }

    std::span<const unsigned char> data_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The string at `offset` of a string section; empty when outside it.
std::string_view string_at(const Bytes& section, std::uint64_t offset) {
    if (offset >= section.size()) return {};
    Cursor cursor(section, static_cast<std::size_t>(offset));
    return cursor.text();
}

// The sections of one object file that symbolising reads.
struct ObjectFile {
    Bytes symtab, strtab, line, line_str, str;
};

constexpr std::uint64_t kMaxSection = std::uint64_t{1} << 30;

class File {
public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }

    [[nodiscard]] std::uint64_t size() const {
        struct stat status {};
        return fd_ >= 0 && ::fstat(fd_, &status) == 0 && status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size)
                                                                            : 0;
    }

    // `count` bytes at `offset`, or nothing when they cannot all be read.
    [[nodiscard]] std::optional<Bytes> read(std::uint64_t offset, std::uint64_t count) const {
        if (fd_ < 0 || count > kMaxSection || offset > size() || size() - offset < count) return std::nullopt;
        Bytes bytes(static_cast<std::size_t>(count));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got =
                ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (got <= 0) return std::nullopt;
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    }

private:
    int fd_;
};

ObjectFile read_object(const std::string& path) {
    ObjectFile object;
    File file(path);
    const std::optional<Bytes> header_bytes = file.read(0, sizeof(Elf64_Ehdr));
    if (!header_bytes) return object;
    Elf64_Ehdr header;
    std::memcpy(&header, header_bytes->data(), sizeof header);
    const unsigned char native = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != native || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx >= header.e_shnum) {
        return object;
    }
    const std::optional<Bytes> table = file.read(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr));
    if (!table) return object;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), table->data(), table->size());

    auto contents = [&](const Elf64_Shdr& section) {
        if (section.sh_type == SHT_NOBITS || (section.sh_flags & SHF_COMPRESSED) != 0) return Bytes();
        return file.read(section.sh_offset, section.sh_size).value_or(Bytes());
    };
    const Bytes names = contents(sections[header.e_shstrndx]);
    for (const Elf64_Shdr& section : sections) {
        const std::string_view name = string_at(names, section.sh_name);
        if (name == ".symtab" && section.sh_type == SHT_SYMTAB && section.sh_link < sections.size()) {
            object.symtab = contents(section);
            object.strtab = contents(sections[section.sh_link]);
        } else if (name == ".debug_line") {
            object.line = contents(section);
        } else if (name == ".debug_line_str") {
            object.line_str = contents(section);
        } else if (name == ".debug_str") {
            object.str = contents(section);
        }
    }
    return object;
}

// The function symbol of the symbol table that holds the file address `address`.
std::optional<Elf64_Sym> symbol_at(const ObjectFile& object, std::uint64_t address, std::string_view& name) {
    for (std::size_t at = 0; object.symtab.size() - at >= sizeof(Elf64_Sym); at += sizeof(Elf64_Sym)) {
        Elf64_Sym symbol;
        std::memcpy(&symbol, object.symtab.data() + at, sizeof symbol);
        const auto type = ELF64_ST_TYPE(symbol.st_info);
        if ((type == STT_FUNC || type == STT_GNU_IFUNC) && symbol.st_shndx != SHN_UNDEF && symbol.st_value <= address &&
            address - symbol.st_value < symbol.st_size) {
            name = string_at(object.strtab, symbol.st_name);
            if (!name.empty()) return symbol;
        }
    }
    return std::nullopt;
}

// DWARF constants of the line table.
enum : std::uint8_t {
    kCopy = 1,
    kAdvancePc,
    kAdvanceLine,
    kSetFile,
    kSetColumn,
    kNegateStmt,
    kSetBasicBlock,
    kConstAddPc,
    kFixedAdvancePc,
};
enum : std::uint8_t { kEndSequence = 1, kSetAddress, kDefineFile };
enum : std::uint64_t { kPath = 1, kDirectoryIndex = 2 };
enum : std::uint64_t {
    kFormBlock = 0x09,
    kFormData1 = 0x0b,
    kFormData2 = 0x05,
    kFormData4 = 0x06,
    kFormData8 = 0x07,
    kFormData16 = 0x1e,
    kFormLineStrp = 0x1f,
    kFormSdata = 0x0d,
    kFormString = 0x08,
    kFormStrp = 0x0e,
    kFormUdata = 0x0f,
};

struct FormValue {
    std::uint64_t number = 0;
    std::string_view text;
};

// Reads one attribute of a DWARF 5 directory or file entry; false for a form not handled here.
bool read_form(Cursor& in, std::uint64_t form, bool dwarf64, const ObjectFile& object, FormValue& value) {
    switch (form) {
        case kFormString: value.text = in.text(); return true;
        case kFormLineStrp: value.text = string_at(object.line_str, in.offset(dwarf64)); return true;
        case kFormStrp: value.text = string_at(object.str, in.offset(dwarf64)); return true;
        case kFormUdata: value.number = in.uleb(); return true;
        case kFormSdata: value.number = static_cast<std::uint64_t>(in.sleb()); return true;
        case kFormData1: value.number = in.fixed<std::uint8_t>(); return true;
        case kFormData2: value.number = in.fixed<std::uint16_t>(); return true;
        case kFormData4: value.number = in.fixed<std::uint32_t>(); return true;
        case kFormData8: value.number = in.fixed<std::uint64_t>(); return true;
        case kFormData16: in.skip(16); return true;
        case kFormBlock: in.skip(in.uleb()); return true;
        default: return false;
    }
}

struct FileEntry {
    std::string_view name;
    std::uint64_t directory = 0;
};

// The directory and file tables of a DWARF 5 header: formats, then entries.
bool read_entries(Cursor& in, bool dwarf64, const ObjectFile& object, std::vector<FileEntry>& entries) {
    const auto format_count = in.fixed<std::uint8_t>();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> formats;
    for (unsigned i = 0; i < format_count && in.ok(); ++i) {
        const std::uint64_t type = in.uleb();
        formats.emplace_back(type, in.uleb());
    }
    const std::uint64_t count = in.uleb();
    for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
        FileEntry entry;
        for (const auto& [type, form] : formats) {
            FormValue value;
            if (!read_form(in, form, dwarf64, object, value)) return false;
            if (type == kPath) entry.name = value.text;
            if (type == kDirectoryIndex) entry.directory = value.number;
        }
        entries.push_back(entry);
    }
    return in.ok();
}

// The path of a file entry as the build recorded it: the name alone when it is absolute or
// relative to the compilation directory (index 0), else joined to its directory.
std::string path_of(const FileEntry& file, const std::vector<FileEntry>& directories) {
    if (file.name.starts_with('/') || file.directory == 0 || file.directory >= directories.size() ||
        directories[file.directory].name.empty()) {
        return std::string(file.name);
    }
    return std::string(directories[file.directory].name) + "/" + std::string(file.name);
}

// Runs one unit's line-number program from `in` (positioned after its header, ending at `end`)
// and returns the row that covers `address`.
std::optional<SourceLine> run_program(Cursor in, std::size_t end, std::uint64_t address, int version,
                                      std::uint8_t min_length, bool default_is_stmt, std::int8_t line_base,
                                      std::uint8_t line_range, std::uint8_t opcode_base,
                                      const std::vector<std::uint8_t>& argument_counts, std::vector<FileEntry>& files,
                                      const std::vector<FileEntry>& directories) {
    struct Row {
        std::uint64_t address = 0;
        std::uint64_t file = 1;
        std::uint64_t line = 1;
    };
    Row state;
    bool is_stmt = default_is_stmt;
    std::optional<Row> previous;
    std::optional<Row> found;
    auto reset = [&] {
        state = Row{};
        is_stmt = default_is_stmt;
        previous.reset();
    };
    auto emit = [&](bool end_of_sequence) {
        if (previous && previous->address <= address && address < state.address) found = previous;
        if (end_of_sequence) {
            reset();
        } else {
            previous = state;
        }
    };
    auto advance = [&](std::uint64_t operations) { state.address += operations * min_length; };

    while (!found && in.ok() && in.at() < end) {
        const auto opcode = in.fixed<std::uint8_t>();
        if (opcode >= opcode_base) {
            const unsigned adjusted = opcode - opcode_base;
            advance(adjusted / line_range);
            state.line += static_cast<std::uint64_t>(
                static_cast<std::int64_t>(line_base + static_cast<int>(adjusted % line_range)));
            emit(false);
            continue;
        }
        switch (opcode) {
            case 0: {
                const std::uint64_t length = in.uleb();
                if (!in.ok() || length == 0) break;
                const std::size_t start = in.at();
                if (length > end - start) return std::nullopt;
                const auto sub = in.fixed<std::uint8_t>();
                if (sub == kEndSequence) {
                    emit(true);
                } else if (sub == kSetAddress) {
                    if (length - 1 == 8) state.address = in.fixed<std::uint64_t>();
                    if (length - 1 == 4) state.address = in.fixed<std::uint32_t>();
                } else if (sub == kDefineFile && version < 5) {
                    FileEntry file;
                    file.name = in.text();
                    file.directory = in.uleb();
                    files.push_back(file);
                }
                in.seek(start + static_cast<std::size_t>(length));
                break;
            }
            case kCopy: emit(false); break;
            case kAdvancePc: advance(in.uleb()); break;
            case kAdvanceLine: state.line += static_cast<std::uint64_t>(in.sleb()); break;
            case kSetFile: state.file = in.uleb(); break;
            case kSetColumn: (void)in.uleb(); break;
            case kNegateStmt: is_stmt = !is_stmt; break;
            case kSetBasicBlock: break;
            case kConstAddPc: advance((255u - opcode_base) / line_range); break;
            case kFixedAdvancePc: state.address += in.fixed<std::uint16_t>(); break;
            default:
                for (unsigned i = 0; i < argument_counts[opcode - 1u] && in.ok(); ++i) (void)in.uleb();
                break;
        }
    }
    if (!found || found->line == 0 || found->line > UINT32_MAX) return std::nullopt;
    // DWARF 5 numbers files from 0, earlier versions from 1.
    const std::uint64_t index = version >= 5 ? found->file : found->file - 1;
    if (index >= files.size()) return std::nullopt;
    return SourceLine{path_of(files[index], directories), static_cast<std::uint32_t>(found->line)};
}

// The source line of the file address `address` in the object's line table.
std::optional<SourceLine> line_at(const ObjectFile& object, std::uint64_t address) {
    std::size_t unit = 0;
    while (unit < object.line.size()) {
        Cursor unit_length(object.line, unit);
        std::uint64_t length = unit_length.fixed<std::uint32_t>();
        const bool dwarf64 = length == 0xffffffff;
        if (dwarf64) length = unit_length.fixed<std::uint64_t>();
        if (!unit_length.ok() || length > object.line.size() - unit_length.at()) return std::nullopt;
        const std::size_t end = unit_length.at() + static_cast<std::size_t>(length);
        unit = end;
        // Within the unit only.
        Cursor in(std::span<const unsigned char>(object.line).first(end), unit_length.at());

        const auto version = in.fixed<std::uint16_t>();
        if (version < 2 || version > 5) continue;
        if (version >= 5) {
            const auto address_size = in.fixed<std::uint8_t>();
            (void)in.fixed<std::uint8_t>();  // segment selector size
            if (address_size != 8 && address_size != 4) continue;
        }
        const std::uint64_t header_length = in.offset(dwarf64);
        if (!in.ok() || header_length > end - in.at()) continue;
        const std::size_t program = in.at() + static_cast<std::size_t>(header_length);
        const auto min_length = in.fixed<std::uint8_t>();
        if (version >= 4) (void)in.fixed<std::uint8_t>();  // operations per instruction: 1 outside VLIW
        const bool default_is_stmt = in.fixed<std::uint8_t>() != 0;
        const auto line_base = static_cast<std::int8_t>(in.fixed<std::uint8_t>());
        const auto line_range = in.fixed<std::uint8_t>();
        const auto opcode_base = in.fixed<std::uint8_t>();
        if (!in.ok() || line_range == 0 || opcode_base == 0) continue;
        std::vector<std::uint8_t> argument_counts;
        for (unsigned i = 1; i < opcode_base; ++i) argument_counts.push_back(in.fixed<std::uint8_t>());

        std::vector<FileEntry> directories, files;
        if (version >= 5) {
            if (!read_entries(in, dwarf64, object, directories) || !read_entries(in, dwarf64, object, files)) continue;
        } else {
            directories.push_back({});  // index 0: the compilation directory
            for (std::string_view name = in.text(); in.ok() && !name.empty(); name = in.text()) {
                directories.push_back({name, 0});
            }
            for (std::string_view name = in.text(); in.ok() && !name.empty(); name = in.text()) {
                FileEntry file{name, in.uleb()};
                (void)in.uleb();  // modification time
                (void)in.uleb();  // length
                files.push_back(file);
            }
        }
        if (!in.ok() || in.at() > program) continue;
        std::optional<SourceLine> line = run_program(
            Cursor(std::span<const unsigned char>(object.line).first(end), program), end, address, version, min_length,
            default_is_stmt, line_base, line_range, opcode_base, argument_counts, files, directories);
        if (line) return line;
    }
    return std::nullopt;
}

struct LoadedObject {
    std::string path;  // empty when the address lies in no loaded object
    std::uintptr_t bias = 0;
};

// The loaded object whose segments hold `address`, and its load bias.
LoadedObject loaded_object_of(std::uintptr_t address) {
    struct Search {
        std::uintptr_t address;
        LoadedObject found;
    } search{address, {}};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& search = *static_cast<Search*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && search.address >= begin && search.address - begin < segment.p_memsz) {
                    const bool main_program = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
                    search.found = {main_program ? "/proc/self/exe" : info->dlpi_name, info->dlpi_addr};
                    return 1;
                }
            }
            return 0;
        },
        &search);
    return search.found;
}

std::string base_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string hex(std::uintptr_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return "0x" + digits;
}

}  // namespace

std::optional<SourceLine> source_line(const std::string& path, std::uint64_t address) {
    return line_at(read_object(path), address);
}

FrameSymbol symbolise(const void* return_address) {
    static std::mutex mutex;
    static std::map<std::string, ObjectFile> objects;

    FrameSymbol frame;
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(return_address) - 1;
    Dl_info info{};
    const bool found = ::dladdr(reinterpret_cast<const void*>(address), &info) != 0;
    if (found && info.dli_sname != nullptr && info.dli_saddr != nullptr) {
        frame.symbol = info.dli_sname;
        frame.start = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    }
    const LoadedObject loaded = loaded_object_of(address);
    if (loaded.path.empty()) return frame;
    frame.offset = address - loaded.bias;
    // The main program's name as it was started, rather than that of /proc/self/exe.
    const bool named = found && info.dli_fname != nullptr && info.dli_fname[0] != '\0';
    frame.object = base_name(named ? std::string_view(info.dli_fname) : std::string_view(loaded.path));

    std::lock_guard lock(mutex);
    auto it = objects.find(loaded.path);
    if (it == objects.end()) it = objects.emplace(loaded.path, read_object(loaded.path)).first;
    const ObjectFile& object = it->second;
    if (frame.symbol.empty()) {
        std::string_view name;
        if (std::optional<Elf64_Sym> symbol = symbol_at(object, frame.offset, name)) {
            frame.symbol = name;
            frame.start = static_cast<std::uintptr_t>(symbol->st_value) + loaded.bias;
        }
    }
    if (std::optional<SourceLine> line = line_at(object, frame.offset)) {
        frame.file = std::move(line->file);
        frame.line = line->line;
    }
    return frame;
}

std::string demangle(const std::string& symbol) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : symbol;
}

bool is_runner_symbol(std::string_view symbol) {
    // _Z, Z for a local entity (a lambda's operator()), N for a nested name, then its qualifiers.
    if (!symbol.starts_with("_Z")) return false;
    symbol.remove_prefix(2);
    if (symbol.starts_with('Z')) symbol.remove_prefix(1);
    if (!symbol.starts_with('N')) return false;
    symbol.remove_prefix(1);
    while (!symbol.empty() && std::string_view("rVKRO").find(symbol.front()) != std::string_view::npos) {
        symbol.remove_prefix(1);
    }
    return symbol.starts_with("9admin_cli6runner");
}

FrameRange short_trace(const std::vector<FrameSymbol>& frames, std::uintptr_t entry) {
    FrameRange range{0, frames.size()};
    // Frames above the runner's belong to the recording itself (a sanitizer's interceptor of
    // backtrace()).
    while (range.first < frames.size() && !is_runner_symbol(frames[range.first].symbol)) ++range.first;
    if (range.first == frames.size()) range.first = 0;
    while (range.first < frames.size() && is_runner_symbol(frames[range.first].symbol)) ++range.first;
    if (range.first == frames.size()) return {0, frames.size()};
    for (std::size_t i = range.first; i < frames.size(); ++i) {
        if (entry != 0 && frames[i].start == entry) return {range.first, i + 1};
    }
    for (std::size_t i = range.first; i < frames.size(); ++i) {
        if (is_runner_symbol(frames[i].symbol)) return {range.first, i};
    }
    return range;
}

std::string format_frames(const std::vector<FrameSymbol>& frames, FrameRange range) {
    std::string out;
    for (std::size_t i = range.first; i < range.end && i < frames.size(); ++i) {
        const FrameSymbol& frame = frames[i];
        const std::string index = std::to_string(i - range.first);
        out += std::string(index.size() < 4 ? 4 - index.size() : 0, ' ') + index + ": ";
        if (!frame.symbol.empty()) {
            out += demangle(frame.symbol);
        } else {
            out += "<unknown>";
            if (!frame.object.empty()) out += " (" + frame.object + "+" + hex(frame.offset) + ")";
        }
        out += '\n';
        if (!frame.file.empty() && frame.line != 0) {
            out += "             at " + frame.file + ":" + std::to_string(frame.line) + "\n";
        }
    }
    return out;
}

std::string backtrace_text(const std::vector<void*>& frames, bool full, std::uintptr_t entry) {
    std::vector<FrameSymbol> symbols;
    symbols.reserve(frames.size());
    for (void* frame : frames) symbols.push_back(symbolise(frame));
    return format_frames(symbols, full ? FrameRange{0, symbols.size()} : short_trace(symbols, entry));
}

}  // namespace admin_cli::runner
