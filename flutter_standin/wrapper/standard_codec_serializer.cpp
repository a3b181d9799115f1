#include "standard_codec_serializer.h"

#include <cstdint>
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
  kLargeInt = 5,  // Not produced by any current peer; refused when read.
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

// A typed list: size, padding to the element size, the elements.
template <typename T>
bool ReadTypedList(ByteReader* reader, EncodableValue* out) {
  uint32_t count;
  if (!reader->ReadSize(&count)) {
    return false;
  }
  if (!reader->ReadAlignment(sizeof(T))) {
    return false;
  }
  // Checked before allocating, so a corrupt size cannot ask for gigabytes.
  if (count > reader->remaining() / sizeof(T)) {
    return false;
  }
  std::vector<T> elements(count);
  if (!reader->ReadBytes(count * sizeof(T), elements.data())) {
    return false;
  }
  *out = std::move(elements);
  return true;
}

template <typename T>
void WriteTypedList(const std::vector<T>& elements, ByteWriter* writer) {
  writer->WriteSize(elements.size());
  writer->WriteAlignment(sizeof(T));
  writer->WriteBytes(elements.data(), elements.size() * sizeof(T));
}

bool ReadList(ByteReader* reader, EncodableValue* out) {
  uint32_t count;
  if (!reader->ReadSize(&count)) {
    return false;
  }
  // Each element takes at least its type byte.
  if (count > reader->remaining()) {
    return false;
  }
  EncodableList list(count);
  for (EncodableValue& element : list) {
    if (!ReadValue(reader, &element)) {
      return false;
    }
  }
  *out = std::move(list);
  return true;
}

bool ReadMap(ByteReader* reader, EncodableValue* out) {
  uint32_t count;
  if (!reader->ReadSize(&count)) {
    return false;
  }
  if (count > reader->remaining() / 2) {
    return false;
  }
  EncodableMap map;
  for (uint32_t i = 0; i < count; ++i) {
    EncodableValue key;
    EncodableValue value;
    if (!ReadValue(reader, &key) || !ReadValue(reader, &value)) {
      return false;
    }
    // A repeated key keeps its last value.
    map[std::move(key)] = std::move(value);
  }
  *out = std::move(map);
  return true;
}

}  // namespace

bool ReadValue(ByteReader* reader, EncodableValue* out) {
  uint8_t type;
  if (!reader->ReadByte(&type)) {
    return false;
  }
  switch (static_cast<Type>(type)) {
    case Type::kNull:
      *out = EncodableValue();
      return true;
    case Type::kTrue:
      *out = true;
      return true;
    case Type::kFalse:
      *out = false;
      return true;
    case Type::kInt32: {
      int32_t value;
      if (!reader->ReadInt32(&value)) return false;
      *out = value;
      return true;
    }
    case Type::kInt64: {
      int64_t value;
      if (!reader->ReadInt64(&value)) return false;
      *out = value;
      return true;
    }
    case Type::kFloat64: {
      double value;
      if (!reader->ReadAlignment(8) || !reader->ReadFloat64(&value)) {
        return false;
      }
      *out = value;
      return true;
    }
    case Type::kString: {
      uint32_t length;
      if (!reader->ReadSize(&length) || length > reader->remaining()) {
        return false;
      }
      std::string text(length, '\0');
      if (!reader->ReadBytes(length, text.data())) return false;
      *out = std::move(text);
      return true;
    }
    case Type::kUInt8List:
      return ReadTypedList<uint8_t>(reader, out);
    case Type::kInt32List:
      return ReadTypedList<int32_t>(reader, out);
    case Type::kInt64List:
      return ReadTypedList<int64_t>(reader, out);
    case Type::kFloat64List:
      return ReadTypedList<double>(reader, out);
    case Type::kFloat32List:
      return ReadTypedList<float>(reader, out);
    case Type::kList:
      return ReadList(reader, out);
    case Type::kMap:
      return ReadMap(reader, out);
    case Type::kLargeInt:
      return false;
  }
  return false;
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
