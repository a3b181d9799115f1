#include "standard_codec_serializer.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace flutter {
namespace internal {
namespace {

// The type byte in front of every value.
enum class Type : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kLargeInt = 5,  // Its digits as a string; no current peer sends one.
  kFloat64 = 6,
  kString = 7,
  kUInt8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Whether a value of |count| elements of at least |element_size| bytes
// may be made (see ByteReader); writes the diagnostic line of a read past
// the end when not, and the value is then empty.
bool MayMake(const ByteReader& reader, uint32_t count, size_t element_size) {
  if (reader.MayYield(uint64_t{count} * element_size)) {
    return true;
  }
  ByteReader::ReportInvalidRead();
  return false;
}

// A string: its size, then its bytes.
EncodableValue ReadString(ByteReader* reader) {
  uint32_t length = reader->ReadSize();
  if (!MayMake(*reader, length, 1)) return EncodableValue(std::string());
  std::string text(length, '\0');
  reader->ReadBytes(length, text.data());
  return EncodableValue(std::move(text));
}

// A typed list: size, padding to the element size, the elements.
template <typename T>
EncodableValue ReadTypedList(ByteReader* reader) {
  uint32_t count = reader->ReadSize();
  reader->ReadAlignment(sizeof(T));
  if (!MayMake(*reader, count, sizeof(T))) {
    return EncodableValue(std::vector<T>());
  }
  std::vector<T> elements(count);
  reader->ReadBytes(count * sizeof(T), elements.data());
  return EncodableValue(std::move(elements));
}

// The size only when the list is empty: the engine's wrapper writes no
// padding after the size of an empty list (though it reads it).
template <typename T>
void WriteTypedList(const std::vector<T>& elements, ByteWriter* writer) {
  writer->WriteSize(elements.size());
  if (elements.empty()) return;
  writer->WriteAlignment(sizeof(T));
  writer->WriteBytes(elements.data(), elements.size() * sizeof(T));
}

EncodableValue ReadList(ByteReader* reader) {
  uint32_t count = reader->ReadSize();
  // Each element takes at least its type byte.
  if (!MayMake(*reader, count, 1)) return EncodableValue(EncodableList());
  // Element by element: elements past the end draw on the allowance, and
  // the list stops growing when it is spent.
  EncodableList list;
  for (uint32_t i = 0; i < count && !reader->Spent(); ++i) {
    list.push_back(ReadValue(reader));
  }
  return EncodableValue(std::move(list));
}

EncodableValue ReadMap(ByteReader* reader) {
  uint32_t count = reader->ReadSize();
  if (!MayMake(*reader, count, 2)) return EncodableValue(EncodableMap());
  EncodableMap map;
  for (uint32_t i = 0; i < count && !reader->Spent(); ++i) {
    EncodableValue key = ReadValue(reader);
    EncodableValue value = ReadValue(reader);
    // A repeated key keeps its last value.
    map[std::move(key)] = std::move(value);
  }
  return EncodableValue(std::move(map));
}

}  // namespace

EncodableValue ReadValue(ByteReader* reader) {
  const uint8_t type = reader->ReadByte();
  switch (static_cast<Type>(type)) {
    case Type::kNull:
      return EncodableValue();
    case Type::kTrue:
      return EncodableValue(true);
    case Type::kFalse:
      return EncodableValue(false);
    case Type::kInt32:
      return EncodableValue(reader->ReadInt32());
    case Type::kInt64:
      return EncodableValue(reader->ReadInt64());
    case Type::kFloat64:
      reader->ReadAlignment(8);
      return EncodableValue(reader->ReadFloat64());
    case Type::kLargeInt:
    case Type::kString:
      return ReadString(reader);
    case Type::kUInt8List:
      return ReadTypedList<uint8_t>(reader);
    case Type::kInt32List:
      return ReadTypedList<int32_t>(reader);
    case Type::kInt64List:
      return ReadTypedList<int64_t>(reader);
    case Type::kFloat64List:
      return ReadTypedList<double>(reader);
    case Type::kFloat32List:
      return ReadTypedList<float>(reader);
    case Type::kList:
      return ReadList(reader);
    case Type::kMap:
      return ReadMap(reader);
  }
  // An unknown type byte stands for null, with the engine's wrapper's own
  // line, once for each value so read.
  std::cerr << "Unknown type in StandardCodecSerializer::ReadValueOfType: "
            << static_cast<int>(type) << std::endl;
  return EncodableValue();
}

void WriteValue(const EncodableValue& value, ByteWriter* writer) {
  auto type = [writer](Type t) { writer->WriteByte(static_cast<uint8_t>(t)); };
  if (std::holds_alternative<std::monostate>(value)) {
    type(Type::kNull);
  } else if (const auto* b = std::get_if<bool>(&value)) {
    type(*b ? Type::kTrue : Type::kFalse);
  } else if (const auto* i32 = std::get_if<int32_t>(&value)) {
    type(Type::kInt32);
    writer->WriteInt32(*i32);
  } else if (const auto* i64 = std::get_if<int64_t>(&value)) {
    type(Type::kInt64);
    writer->WriteInt64(*i64);
  } else if (const auto* d = std::get_if<double>(&value)) {
    type(Type::kFloat64);
    writer->WriteAlignment(8);
    writer->WriteFloat64(*d);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    type(Type::kString);
    writer->WriteSize(s->size());
    writer->WriteBytes(s->data(), s->size());
  } else if (const auto* u8 = std::get_if<std::vector<uint8_t>>(&value)) {
    type(Type::kUInt8List);
    WriteTypedList(*u8, writer);
  } else if (const auto* l32 = std::get_if<std::vector<int32_t>>(&value)) {
    type(Type::kInt32List);
    WriteTypedList(*l32, writer);
  } else if (const auto* l64 = std::get_if<std::vector<int64_t>>(&value)) {
    type(Type::kInt64List);
    WriteTypedList(*l64, writer);
  } else if (const auto* ld = std::get_if<std::vector<double>>(&value)) {
    type(Type::kFloat64List);
    WriteTypedList(*ld, writer);
  } else if (const auto* lf = std::get_if<std::vector<float>>(&value)) {
    type(Type::kFloat32List);
    WriteTypedList(*lf, writer);
  } else if (const auto* list = std::get_if<EncodableList>(&value)) {
    type(Type::kList);
    writer->WriteSize(list->size());
    for (const EncodableValue& element : *list) {
      WriteValue(element, writer);
    }
  } else if (const auto* map = std::get_if<EncodableMap>(&value)) {
    type(Type::kMap);
    writer->WriteSize(map->size());
    for (const auto& [key, element] : *map) {
      WriteValue(key, writer);
      WriteValue(element, writer);
    }
  }
}

}  // namespace internal
}  // namespace flutter
