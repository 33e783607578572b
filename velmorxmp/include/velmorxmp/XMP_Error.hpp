#pragma once
// The one exception type of the engine: every failure is an XMP_Error with an id of
// XMP_ErrorID and a message that says what and where.

#include <exception>
#include <string>

#include <velmorxmp/XMP_Const.hpp>
#include <velmorxmp/XMP_Export.hpp>

class VXMP_API XMP_Error : public std::exception {
  public:
    XMP_Error(XMP_Int32 id, const char* message);
    XMP_Error(XMP_Int32 id, std::string message);

    XMP_Int32 GetID() const noexcept { return id_; }
    const char* GetErrMsg() const noexcept { return message_.c_str(); }
    const char* what() const noexcept override { return message_.c_str(); }

    // The short name of an id ("bad path"); "unknown" for ids outside the table.
    static const char* NameOfID(XMP_Int32 id) noexcept;

  private:
    XMP_Int32 id_;
    std::string message_;
};
