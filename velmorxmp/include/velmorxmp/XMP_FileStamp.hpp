#pragma once
// XMP_FileStamp: what a file was when a host read it for an update, so that writing it back
// can refuse to overwrite a change the host never saw (TXMPMeta::GetFileStamp, and
// SerializeToFile with an expected stamp).

#include <velmorxmp/XMP_Const.hpp>

struct XMP_FileStamp {
    // False: there was no file at the path; writing back then refuses a file made since.
    bool exists = false;
    // The file's identity: a save that replaced it gives another inode.
    XMP_Uns64 device = 0;
    XMP_Uns64 inode = 0;
    // Its content's stamps: a write in place changes these on the same inode.
    XMP_Uns64 size = 0;
    XMP_Int64 modSeconds = 0;
    XMP_Int64 modNanoseconds = 0;
    XMP_Int64 changeSeconds = 0;
    XMP_Int64 changeNanoseconds = 0;
};

inline bool operator==(const XMP_FileStamp& a, const XMP_FileStamp& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modSeconds == b.modSeconds && a.modNanoseconds == b.modNanoseconds &&
           a.changeSeconds == b.changeSeconds && a.changeNanoseconds == b.changeNanoseconds;
}
inline bool operator!=(const XMP_FileStamp& a, const XMP_FileStamp& b) {
    return !(a == b);
}
