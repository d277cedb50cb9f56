// The host's JSON service "svrlib://servicelib/SOService.svr" and its JSON value
// `ISuperObject`: every REST parameter and reply travels as one of these.
//
// A value is null, a boolean, an integer, a double, a text, an object (members in
// the order they were set) or an array. Values handed out for members and items
// are views into the same document: writing through them changes the document.
// A view whose member was removed reads as null and ignores writes. Values handed
// in (SetO, Add) are copied.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"

namespace ktrx {

enum class SuperType : int32_t { Null = 0, Boolean, Integer, Double, String, Object, Array };

struct ISuperObject : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{6C2E8F14-3A9B-4D07-9E51-B7D40A2C8F63}");

  virtual SuperType GetType() = 0;

  // Members of an object, by exact name. Reading a member of a value that is not
  // an object, or an absent member, gives "", false, 0 or nil; setting a member of
  // a null value makes it an object first, of any other non-object it is ignored.
  virtual bool HasMember(const std::string& name) = 0;
  // A text member as it is; numbers, booleans, objects and arrays as their compact
  // JSON text; null as "".
  virtual std::string GetS(const std::string& name) = 0;
  virtual void SetS(const std::string& name, const std::string& value) = 0;
  // true, a non-zero number, or the text "true" / "1".
  virtual bool GetB(const std::string& name) = 0;
  virtual void SetB(const std::string& name, bool value) = 0;
  // A number (a double is truncated) or a text holding a whole number.
  virtual int64_t GetI(const std::string& name) = 0;
  virtual void SetI(const std::string& name, int64_t value) = 0;
  virtual double GetD(const std::string& name) = 0;
  virtual void SetD(const std::string& name, double value) = 0;
  // The member as a value of its own (a view); nil when absent.
  virtual ComPtr<ISuperObject> GetO(const std::string& name) = 0;
  // A copy of value (nil sets null).
  virtual void SetO(const std::string& name, ISuperObject* value) = 0;
  virtual bool Delete(const std::string& name) = 0;

  // The array view (and the members of an object in their order). Count is 0 for
  // a scalar.
  virtual int32_t Count() = 0;
  // A view of an item (array) or member value (object); nil out of range.
  virtual ComPtr<ISuperObject> At(int32_t index) = 0;
  // The name of an object's member at index; "" out of range.
  virtual std::string NameAt(int32_t index) = 0;
  // Appends a copy of item (nil appends null); a null value becomes an array first.
  virtual void Add(ISuperObject* item) = 0;

  // This value itself, by the rules of GetS / GetB / GetI / GetD.
  virtual std::string AsString() = 0;
  virtual bool AsBoolean() = 0;
  virtual int64_t AsInteger() = 0;
  virtual double AsDouble() = 0;
  // Compact JSON text with every non-ASCII character escaped as \uXXXX.
  virtual std::string AsJson() = 0;
  // A new document holding a copy of this value.
  virtual ComPtr<ISuperObject> Clone() = 0;

 protected:
  ~ISuperObject() = default;
};

struct ISOService : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{B1F05D38-7C2A-4E96-8A43-1D6E9F27C0B5}");

  // A new document from JSON text ("{}" gives a new empty object, "[]" a new empty
  // array); nil when the text is not JSON.
  virtual ComPtr<ISuperObject> Parse(const std::string& text) = 0;
  // The same; on failure error says why.
  virtual ComPtr<ISuperObject> ParseEx(const std::string& text, std::string& error) = 0;
  // A new document holding one text value.
  virtual ComPtr<ISuperObject> NewString(const std::string& text) = 0;

 protected:
  ~ISOService() = default;
};

}  // namespace ktrx
