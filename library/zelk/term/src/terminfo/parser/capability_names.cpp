/*
 * Maps positions in a compiled terminfo file to capability names, since the file stores values by
 * position and carries no names for them. Three fixed tables cover the boolean, number and string
 * sections, and the accessors hand them out as read-only views. The parser uses each table in two
 * ways: its size is the upper limit for the count declared in the header, and its entry i names
 * the i-th value of the section. Moving, removing or inserting a name in the middle would
 * therefore silently attach later values to the wrong capabilities.
 */
#include "term/terminfo/parser/compiled.hpp"

#include <array>

namespace zelk::detail::term {

namespace {

// The standard order of the compiled format's capability sections. New capabilities
// are only ever added at the end, so a file with fewer entries than a table still
// lines up with it.

// clang-format off
constexpr std::array<std::string_view, 44> kBooleanKeys = {
    "bw", "am", "xsb", "xhp", "xenl", "eo", "gn", "hc", "km", "hs", "in", "db", "da", "mir", "msgr",
    "os", "eslok", "xt", "hz", "ul", "xon", "nxon", "mc5i", "chts", "nrrmc", "npc", "ndscr", "ccc",
    "bce", "hls", "xhpa", "crxm", "daisy", "xvpa", "sam", "cpix", "lpix", "OTbs", "OTns", "OTnc",
    "OTMT", "OTNL", "OTpt", "OTxr",
};

// Each position stands for one number, two or four bytes wide depending on the file's magic
// number. "colors" is at index 13, so it is read from byte 26 of a two-byte section and from byte
// 52 of a four-byte one. The array length is written out by hand: too many names fail to compile,
// but too few would leave empty names at the end.
constexpr std::array<std::string_view, 39> kNumberKeys = {
    "cols", "it", "lines", "lm", "xmc", "pb", "vt", "wsl", "nlab", "lh", "lw", "ma", "wnum",
    "colors", "pairs", "ncv", "bufsz", "spinv", "spinh", "maddr", "mjump", "mcs", "mls", "npins",
    "orc", "orl", "orhi", "orvi", "cps", "widcs", "btns", "bitwin", "bitype", "UTug", "OTdC",
    "OTdN", "OTdB", "OTdT", "OTkn",
};

// Positions whose short name is the placeholder "_" carry their long name instead.
constexpr std::array<std::string_view, 414> kStringKeys = {
    "cbt", "bell", "cr", "csr", "tbc", "clear", "clr_eol", "clr_eos", "hpa", "cmdch", "cup", "cud1",
    "home", "civis", "cub1", "mrcup", "cnorm", "cuf1", "ll", "cuu1", "cvvis", "dch1", "dl1", "dsl",
    "hd", "smacs", "blink", "bold", "smcup", "smdc", "dim", "smir", "invis", "prot", "rev", "smso",
    "smul", "ech", "rmacs", "sgr0", "rmcup", "rmdc", "rmir", "rmso", "rmul", "flash", "ff", "fsl",
    "is1", "is2", "is3", "if", "ich1", "il1", "ip", "kbs", "ktbc", "kclr", "kctab", "key_dc",
    "key_dl", "kcud1", "key_eic", "key_eol", "key_eos", "key_f0", "key_f1", "key_f10", "key_f2",
    "key_f3", "key_f4", "key_f5", "key_f6", "key_f7", "key_f8", "key_f9", "khome", "key_ic",
    "key_il", "kcub1", "key_ll", "knp", "kpp", "kcuf1", "key_sf", "key_sr", "khts", "key_up",
    "rmkx", "smkx", "lab_f0", "lab_f1", "lab_f10", "lab_f2", "lab_f3", "lab_f4", "lab_f5", "lab_f6",
    "lab_f7", "lab_f8", "lab_f9", "rmm", "meta_on", "newline", "pad", "dch", "dl", "cud", "ich",
    "indn", "il", "cub", "cuf", "rin", "cuu", "pfkey", "pfloc", "pfx", "mc0", "mc4", "prtr_on",
    "rep", "rs1", "rs2", "rs3", "rf", "rc", "vpa", "sc", "ind", "ri", "sgr", "set_tab", "wind",
    "tab", "tsl", "uc", "hu", "iprog", "key_a1", "key_a3", "key_b2", "key_c1", "key_c3", "mc5p",
    "rmp", "acsc", "pln", "kcbt", "smxon", "rmxon", "smam", "rmam", "xonc", "xoffc", "ena_acs",
    "smln", "rmln", "key_beg", "kcan", "kclo", "kcmd", "kcpy", "kcrt", "key_end", "kent", "kext",
    "kfnd", "khlp", "kmrk", "kmsg", "kmov", "knxt", "kopn", "kopt", "kprv", "kprt", "krdo", "kref",
    "krfr", "krpl", "krst", "kres", "ksav", "kspd", "kund", "kBEG", "kCAN", "kCMD", "kCPY", "kCRT",
    "key_sdc", "key_sdl", "kslt", "kEND", "kEOL", "kEXT", "kFND", "kHLP", "kHOM", "key_sic", "kLFT",
    "kMSG", "kMOV", "kNXT", "kOPT", "kPRV", "kPRT", "kRDO", "kRPL", "kRIT", "kRES", "kSAV", "kSPD",
    "kUND", "rfi", "key_f11", "key_f12", "key_f13", "key_f14", "key_f15", "key_f16", "key_f17",
    "key_f18", "key_f19", "key_f20", "key_f21", "key_f22", "key_f23", "key_f24", "key_f25",
    "key_f26", "key_f27", "key_f28", "key_f29", "key_f30", "key_f31", "key_f32", "key_f33",
    "key_f34", "key_f35", "key_f36", "key_f37", "key_f38", "key_f39", "key_f40", "key_f41",
    "key_f42", "key_f43", "key_f44", "key_f45", "key_f46", "key_f47", "key_f48", "key_f49",
    "key_f50", "key_f51", "key_f52", "key_f53", "key_f54", "key_f55", "key_f56", "key_f57",
    "key_f58", "key_f59", "key_f60", "key_f61", "key_f62", "key_f63", "clr_bol", "clear_margins",
    "set_left_margin", "set_right_margin", "label_format", "set_clock", "dclk", "rmclk", "cwin",
    "wingo", "hangup", "dial", "qdial", "tone", "pulse", "hook", "pause", "wait", "user0", "user1",
    "user2", "user3", "user4", "user5", "user6", "user7", "user8", "user9", "op", "oc", "initc",
    "initp", "scp", "setf", "setb", "cpi", "lpi", "chr", "cvr", "defc", "swidm", "sdrfq", "sitm",
    "slm", "smicm", "snlq", "snrmq", "sshm", "ssubm", "ssupm", "sum", "rwidm", "ritm", "rlm",
    "rmicm", "rshm", "rsubm", "rsupm", "rum", "mhpa", "mcud1", "mcub1", "mcuf1", "mvpa", "mcuu1",
    "porder", "mcud", "mcub", "mcuf", "mcuu", "scs", "smgb", "smgbp", "smglp", "smgrp", "smgt",
    "smgtp", "sbim", "scsd", "rbim", "rcsd", "subcs", "supcs", "docr", "zerom", "csnm", "kmous",
    "minfo", "reqmp", "getm", "setaf", "setab", "pfxl", "devt", "csin", "s0ds", "s1ds", "s2ds",
    "s3ds", "smglr", "smgtb", "birep", "binel", "bicr", "colornm", "defbi", "endbi", "setcolor",
    "slines", "dispc", "smpch", "rmpch", "smsc", "rmsc", "pctrm", "scesc", "scesa", "ehhlm",
    "elhlm", "elohlm", "erhlm", "ethlm", "evhlm", "sgr1", "slength", "OTi2", "OTrs", "OTnl", "OTbs",
    "OTko", "OTma", "OTG2", "OTG3", "OTG1", "OTG4", "OTGR", "OTGL", "OTGU", "OTGD", "OTGH", "OTGV",
    "OTGC", "meml", "memu", "box1",
};
// clang-format on

} // namespace

// The view refers to static storage and stays valid for the whole run, as do the other two. Byte i
// of the boolean section belongs to entry i, so a 1 in the second byte sets "am".
std::span<const std::string_view> boolean_keys() {
    return kBooleanKeys;
}
// The parser rejects a file that declares more than these 39 numbers, which keeps its index inside
// the table. A file with fewer simply leaves the last names unused.
std::span<const std::string_view> number_keys() {
    return kNumberKeys;
}
// Entry i names the string whose two-byte offset is at position i: "cup" is at index 10, so its
// offset starts at byte 20 of the offset section. Entries are stored under exactly these
// spellings, so a lookup must use "clr_eol" or "key_f1" as written here; a different name for the
// same capability finds nothing.
std::span<const std::string_view> string_keys() {
    return kStringKeys;
}

} // namespace zelk::detail::term
