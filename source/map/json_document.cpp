/*
 * Turns JSON text into the pugixml document TMX would use for the same content: plain members
 * become attributes, arrays and objects become elements. translate() parses the text, then gives
 * the top object to Translator, whose members() walks an object, passes arrays and nested objects
 * to structured(), and is called again from there for what lies inside. Layers, properties,
 * pictures and cell data have their own methods, since their two shapes differ. The translator
 * holds just the file's path; a `where` text grows with the nesting to name the spot in messages.
 * A mark before the root lets translated() recognise the result.
 */
#include <kelo/map/json_document.hpp>

#include <kelo/map/load_error.hpp>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace kelo::json_document {

using Json = nlohmann::json;

namespace {

namespace fs = std::filesystem;
using load_error::fail;
using load_error::inQuotes;

// Marks a translated document: a processing instruction before its root element.
constexpr const char* Mark = "kelo-json";
constexpr int MaxDepth = 256; // past any group nesting the reader allows

// Arrays of objects, each object an element: the array's key, the wrapper element around the
// items (none when they sit in the owner itself) and the items' element.
struct ListOf {
    std::string_view key;
    const char* wrapper;
    const char* item;
};
// With a wrapper, "animation" holding two objects gives one animation element with two frame
// elements inside; without one, each object of "tiles" becomes a tile element directly under the
// owner. structure() also reads this table, so a key added here is refused when it holds a plain
// value.
constexpr std::array Lists{
    ListOf{"tilesets", nullptr, "tileset"},    ListOf{"tiles", nullptr, "tile"},
    ListOf{"objects", nullptr, "object"},      ListOf{"animation", "animation", "frame"},
    ListOf{"wangsets", "wangsets", "wangset"}, ListOf{"colors", nullptr, "wangcolor"},
    ListOf{"wangtiles", nullptr, "wangtile"},  ListOf{"propertyTypes", nullptr, "propertytype"},
};
// Objects that become one element of the same name.
constexpr std::array Nested{"tileoffset",  "grid", "transformations", "tileset", "object",
                            "objectgroup", "text"};
// What the editor writes and no element holds.
constexpr std::array Ignored{"terrains", "editorsettings", "commands", "folders", "useAs"};
// The keys of a picture's element.
constexpr std::array<std::pair<const char*, const char*>, 4> ImageKeys{
    {{"image", "source"},
     {"imagewidth", "width"},
     {"imageheight", "height"},
     {"transparentcolor", "trans"}}};

template <std::size_t N>
bool among(const std::array<const char*, N>& names, std::string_view key) {
    // Comparing with a string_view compares the characters; two plain pointers would compare
    // addresses.
    return std::find(names.begin(), names.end(), key) != names.end();
}

// Signed and unsigned numbers are read apart so that none is squeezed into the wrong type: the
// parser keeps numbers without a minus sign as unsigned, so 2147483649 comes out with the same
// digits.
std::string scalar(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    default:
        return value.dump(); // a float, written back as short as it reads
    }
}

// Words for messages; null counts as "a value" here.
const char* kindOf(const Json& value) {
    return value.is_object() ? "an object" : value.is_array() ? "an array" : "a value";
}

// Walks one parsed document and appends to the XML tree as it goes. A failure throws from the
// middle of the walk, so the tree is then left partly filled.
class Translator {
public:
    explicit Translator(const fs::path& file) : m_file(file) {}

    // Fills `node` with the members of `object` except those in `placed`, which the caller puts.
    void members(const Json& object, pugi::xml_node node, const std::string& where, int depth,
                 std::initializer_list<std::string_view> placed = {}) {
        if (!object.is_object()) {
            fail(m_file, where + " is " + kindOf(object) + ", not an object");
        }
        // Depth 256 still passes and 257 fails. Layers, list items, nested objects and properties
        // hand on depth + 1 for what they hold.
        if (depth > MaxDepth) {
            fail(m_file, "objects nested deeper than " + std::to_string(MaxDepth));
        }
        // The parser's objects are sorted by key, so elements come out in the order of their keys,
        // not of the file: "layers" before "tilesets". Items of one array keep their order. Code
        // that reads the result must find elements by name.
        for (const auto& member : object.items()) {
            const std::string& key = member.key(); // a plain name, which lambdas may capture
            const Json& value = member.value();
            const bool picture = std::any_of(ImageKeys.begin(), ImageKeys.end(),
                                             [&](const auto& pair) { return key == pair.first; });
            // Null counts as absent. The picture's keys are held back because they belong on an
            // element of their own, which image() makes after the loop.
            if (value.is_null() || picture ||
                std::find(placed.begin(), placed.end(), key) != placed.end()) {
                continue;
            }
            if ((key == "ellipse" || key == "point") && value.is_boolean()) {
                if (value.get<bool>()) {
                    node.append_child(key.c_str()); // a shape's kind is an element
                }
            } else if (!value.is_structured()) {
                // A plain value under a key that needs an array or object stops here; otherwise
                // "layers": 5 would slip through as an attribute. Unknown keys with plain values
                // do pass, as attributes of the same name.
                if (const char* expected = structure(key)) {
                    wrong(key, value, expected, where);
                }
                // A project file spells one name in camel case.
                const char* name = key == "propertyType" ? "propertytype" : key.c_str();
                node.append_attribute(name).set_value(scalar(value).c_str());
            } else {
                structured(key, value, node, where, depth);
            }
        }
        // Done once after the loop, so that all four picture keys land on one element whatever
        // their order. Without "image", the other three are dropped.
        if (object.contains("image")) {
            image(object, node, where);
        }
    }

    // The "type" member picks the element's name, so "tilelayer" becomes a layer element, and is
    // then not repeated as an attribute. An item that is no object has an empty type here and
    // fails as an unknown one.
    void layer(const Json& object, pugi::xml_node parent, int depth) {
        const std::string where = "layer " + inQuotes(textOf(object, "name"));
        const std::string type = textOf(object, "type");
        const auto kinds =
            std::array<std::pair<std::string_view, const char*>, 4>{{{"tilelayer", "layer"},
                                                                     {"objectgroup", "objectgroup"},
                                                                     {"imagelayer", "imagelayer"},
                                                                     {"group", "group"}}};
        const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                       [&](const auto& pair) { return pair.first == type; });
        if (kind == kinds.end()) {
            fail(m_file, "unknown layer type " + inQuotes(type) + " of " + where);
        }
        pugi::xml_node node = parent.append_child(kind->second);
        // The cell keys are left to data(): in TMX the encoding and compression stand on the data
        // element, not on the layer.
        members(object, node, where, depth, {"type", "data", "chunks", "encoding", "compression"});
        if (object.contains("data") || object.contains("chunks")) {
            data(object, node.append_child("data"), where);
        }
    }

private:
    // Gives an empty text when `object` is no object, or the key is missing or holds an array or
    // object. Callers can therefore build a name for messages before members() has checked the
    // item.
    std::string textOf(const Json& object, const char* key) const {
        if (!object.is_object()) {
            return {};
        }
        const auto found = object.find(key);
        return found == object.end() || found->is_structured() ? std::string() : scalar(*found);
    }

    // What the member `key` must be when it is an array or an object; null for a value.
    static const char* structure(std::string_view key) {
        // These keys have branches of their own in structured(); the rest of the arrays come from
        // the table. A new array key with its own branch belongs here too, or a plain value under
        // it becomes an attribute.
        const bool list =
            key == "properties" || key == "layers" || key == "polygon" || key == "polyline" ||
            key == "wangid" ||
            std::any_of(Lists.begin(), Lists.end(), [&](const ListOf& l) { return l.key == key; });
        return list ? "an array" : among(Nested, key) ? "an object" : nullptr;
    }

    [[noreturn]] void wrong(const std::string& key, const Json& value, const char* expected,
                            const std::string& where) const {
        fail(m_file, inQuotes(key) + " of " + where + " is " + kindOf(value) + ", not " + expected);
    }

    // Takes the members that are arrays or objects and picks their XML shape by key. The branches
    // check the kind themselves, since an object may stand where an array is due and the other way
    // round.
    void structured(const std::string& key, const Json& value, pugi::xml_node node,
                    const std::string& where, int depth) {
        if (key == "properties" || key == "members") {
            properties(value, node, where, depth);
        } else if (key == "values") {
            // The strings become value elements holding text, in the order of the array.
            array(key, value, where);
            for (const Json& item : value) {
                if (!item.is_string()) {
                    wrong(key, item, "a string", where);
                }
                node.append_child("value").text().set(item.get_ref<const std::string&>().c_str());
            }
        } else if (key == "layers") {
            array(key, value, where);
            for (const Json& item : value) {
                layer(item, node, depth + 1);
            }
        } else if (key == "polygon" || key == "polyline") {
            // Points become one attribute: [{"x":0,"y":0},{"x":16,"y":8.5}] gives "0,0 16,8.5",
            // with a space before each point but the first.
            array(key, value, where);
            std::string points;
            for (const Json& point : value) {
                points += (points.empty() ? "" : " ") + number(point, "x", key, where) + "," +
                          number(point, "y", key, where);
            }
            node.append_child(key.c_str()).append_attribute("points").set_value(points.c_str());
        } else if (key == "wangid") {
            node.append_attribute("wangid").set_value(numbers(key, value, where).c_str());
        } else if (const auto list = std::find_if(Lists.begin(), Lists.end(),
                                                  [&](const ListOf& l) { return l.key == key; });
                   list != Lists.end()) {
            // An empty array with a wrapper still leaves the empty wrapper element behind.
            array(key, value, where);
            pugi::xml_node owner = list->wrapper ? node.append_child(list->wrapper) : node;
            for (const Json& item : value) {
                members(item, owner.append_child(list->item),
                        std::string(list->item) + " of " + where, depth + 1);
            }
        } else if (among(Ignored, key)) {
            // Just arrays and objects get this far; a plain value under one of these keys has
            // already become an attribute in members().
            return;
        } else if (among(Nested, key)) {
            pugi::xml_node child = node.append_child(key.c_str());
            // Leaving "text" out of the inner walk is needed: the same key names an object in the
            // outer one, so members() would refuse the string inside as not being an object.
            if (key == "text") {
                // The text itself is the element's content.
                members(value, child, "the text of " + where, depth + 1, {"text"});
                child.text().set(textOf(value, "text").c_str());
            } else {
                members(value, child, inQuotes(key) + " of " + where, depth + 1);
            }
        } else {
            // An unknown array or object is an error rather than skipped, so content without a TMX
            // shape is not lost silently.
            wrong(key, value, "a value", where);
        }
    }

    // Must come before a loop over `value`: the library also iterates over an object's values, and
    // over a plain value as a single item, so a wrong kind would pass as a list.
    void array(const std::string& key, const Json& value, const std::string& where) const {
        if (!value.is_array()) {
            wrong(key, value, "an array", where);
        }
    }

    std::string number(const Json& object, const char* key, const std::string& owner,
                       const std::string& where) const {
        // The order of the tests matters: reading a missing key from a const object is not allowed
        // by the library, so contains() has to come first.
        if (!object.is_object() || !object.contains(key) || !object[key].is_number()) {
            fail(m_file,
                 inQuotes(owner) + " of " + where + " holds a point without a number " + key);
        }
        return scalar(object[key]);
    }

    // An array of whole numbers, comma-separated as TMX writes it.
    std::string numbers(const std::string& key, const Json& value, const std::string& where) const {
        // For example [1,2147483649] becomes "1,2147483649". A number written as 1.0 is refused,
        // since the parser types it as a float.
        array(key, value, where);
        std::string out;
        out.reserve(value.size() * 4);
        for (const Json& item : value) {
            if (!item.is_number_unsigned() && !item.is_number_integer()) {
                fail(m_file, inQuotes(key) + " of " + where + " holds " +
                                 (item.is_string() ? inQuotes(item.get_ref<const std::string&>())
                                                   : std::string(kindOf(item))) +
                                 ", not a whole number");
            }
            if (!out.empty()) {
                out += ',';
            }
            out += scalar(item);
        }
        return out;
    }

    // {"name":"hp","type":"int","value":3} becomes a property element with those three attributes.
    // "value" is kept from members() because it may be an object, which needs nested properties
    // instead of an attribute.
    void properties(const Json& list, pugi::xml_node owner, const std::string& where, int depth) {
        array("properties", list, where);
        pugi::xml_node node = owner.append_child("properties");
        for (const Json& item : list) {
            const std::string named = "property " + inQuotes(textOf(item, "name")) + " of " + where;
            pugi::xml_node property = node.append_child("property");
            members(item, property, named, depth + 1, {"value"});
            // members() has thrown if the item was no object. A missing or null value leaves the
            // property without a value attribute.
            if (!item.contains("value") || item["value"].is_null()) {
                continue;
            }
            const Json& value = item["value"];
            if (value.is_object()) {
                classMembers(value, property, named, depth + 1);
            } else if (value.is_array()) {
                wrong("value", value, "a value or an object", named);
            } else {
                property.append_attribute("value").set_value(scalar(value).c_str());
            }
        }
    }

    // A class value's members, typed by what JSON says of them.
    void classMembers(const Json& value, pugi::xml_node property, const std::string& where,
                      int depth) {
        // This recursion does not pass through members(), so it needs its own depth check.
        if (depth > MaxDepth) {
            fail(m_file, "objects nested deeper than " + std::to_string(MaxDepth));
        }
        pugi::xml_node node = property.append_child("properties");
        for (const auto& [key, member] : value.items()) {
            pugi::xml_node child = node.append_child("property");
            child.append_attribute("name").set_value(key.c_str());
            // Floats are tested before numbers in general, because is_number() is true of both:
            // 2.0 becomes "float" and 2 becomes "int". Null and arrays have no type and are
            // refused below, whereas members() skips a null.
            const char* type = member.is_object()         ? "class"
                               : member.is_boolean()      ? "bool"
                               : member.is_number_float() ? "float"
                               : member.is_number()       ? "int"
                               : member.is_string()       ? "string"
                                                          : nullptr;
            const std::string named = "member " + inQuotes(key) + " of " + where;
            if (type == nullptr) {
                wrong(key, member, "a value or an object", where);
            }
            child.append_attribute("type").set_value(type);
            if (member.is_object()) {
                classMembers(member, child, named, depth + 1);
            } else {
                child.append_attribute("value").set_value(scalar(member).c_str());
            }
        }
    }

    // For example "image": "a.png" with "imagewidth": 32 gives an image element with source
    // "a.png" and width "32".
    void image(const Json& object, pugi::xml_node node, const std::string& where) const {
        if (textOf(object, "image").empty()) {
            return; // an image layer without a picture
        }
        pugi::xml_node image = node.append_child("image");
        for (const auto& [key, name] : ImageKeys) {
            if (object.contains(key) && !object[key].is_null()) {
                if (object[key].is_structured()) {
                    wrong(key, object[key], "a value", where);
                }
                image.append_attribute(name).set_value(scalar(object[key]).c_str());
            }
        }
    }

    // A tile layer's cells: a base64 string or an array of gids, in one piece or in chunks.
    void data(const Json& layer, pugi::xml_node node, const std::string& where) {
        for (const char* key : {"encoding", "compression"}) {
            if (layer.contains(key) && !layer[key].is_null()) {
                if (layer[key].is_structured()) {
                    wrong(key, layer[key], "a value", where);
                }
                if (layer[key] == "") {
                    continue; // the editor's export writes no compression so
                }
                node.append_attribute(key).set_value(scalar(layer[key]).c_str());
            }
        }
        // In TMX a data element without an encoding holds tile elements, so plain numbers must be
        // named as csv. empty() is true of a missing attribute, not of one with an empty text.
        if (node.attribute("encoding").empty()) {
            node.append_attribute("encoding").set_value("csv");
        }
        if (layer.contains("data") && !layer["data"].is_null()) {
            cells("data", layer["data"], node, where);
        }
        if (layer.contains("chunks") && !layer["chunks"].is_null()) {
            array("chunks", layer["chunks"], where);
            for (const Json& chunk : layer["chunks"]) {
                const std::string named = "a chunk of " + where;
                pugi::xml_node child = node.append_child("chunk");
                // The chunk's place and size become its attributes. Its cells are held back, since
                // a string would become an attribute and an array would be refused as an unknown
                // key.
                members(chunk, child, named, 0, {"data"});
                // Checked before the key is read, as a const object must hold it. A null here is
                // not skipped as a layer's is: cells() refuses it.
                if (!chunk.contains("data")) {
                    fail(m_file, named + " has no data");
                }
                cells("data", chunk["data"], child, named);
            }
        }
    }

    void cells(const std::string& key, const Json& value, pugi::xml_node node,
               const std::string& where) const {
        if (value.is_string()) {
            node.text().set(value.get_ref<const std::string&>().c_str());
        } else if (value.is_array()) {
            // An array holds plain numbers whatever encoding the data element named, so that name
            // gives way to csv.
            node.attribute("encoding").set_value("csv");
            node.text().set(numbers(key, value, where).c_str());
        } else {
            wrong(key, value, "a string or an array", where);
        }
    }

    // A reference, so the path must outlive the translator.
    const fs::path& m_file;
};

} // namespace

// Text that is empty or all blanks is not JSON. A leading '[' counts as JSON here, though
// translate() then refuses it, as its top must be an object.
bool isJson(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

std::size_t treeBytes(std::string_view text) {
    // The parser's values (a map node for each member, a slot for each item, a container for
    // each object or array), then the elements and attributes made of them and the texts of
    // their data, at the libraries' sizes on a 64-bit machine; signs inside strings only make the
    // count safer.
    std::size_t members = 0, items = 0, containers = 0;
    // For example {"a":[1,2]} has one colon, one comma and two opening brackets in 11 characters:
    // 160 + 32 + 256 + 11 = 459 bytes.
    for (const char c : text) {
        members += c == ':' ? 1 : 0;
        items += c == ',' ? 1 : 0;
        containers += c == '{' || c == '[' ? 1 : 0;
    }
    return 160 * members + 32 * items + 128 * containers + text.size();
}

Json parse(std::string_view text, const fs::path& file) {
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        // The library counts bytes from 1 and position() is given an offset from 0, so byte 5
        // becomes 4. Byte 0 stays 0 instead of wrapping round to a huge offset.
        const std::size_t at = error.byte == 0 ? 0 : error.byte - 1;
        fail(file, "bad JSON at " + load_error::position(text, at));
    } catch (const Json::exception& error) {
        // A number too large for any type, or bytes that are no UTF-8.
        const std::string what = error.what();
        // "[json.exception.out_of_range.406] number overflow" is cut to "number overflow". This
        // handler has to follow the one for parse_error, which derives from the same base.
        fail(file, "bad JSON: " + what.substr(what.find("] ") + 2)); // less the library's tag
    }
}

void translate(std::string_view text, const fs::path& file, const char* root,
               pugi::xml_document& out) {
    // Parsing comes before the reset, so bad JSON leaves `out` as it was; a failure during the
    // walk leaves it half built.
    const Json document = parse(text, file);
    out.reset();
    // Has to be the document's first child, as translated() looks at no other.
    out.append_child(pugi::node_pi).set_name(Mark);
    Translator(file).members(document, out.append_child(root), "the " + std::string(root), 0);
}

// Works from a node at any depth by way of its root. An XML declaration is a different node type
// and does not match, and a null node gives false.
bool translated(const pugi::xml_node& node) {
    const pugi::xml_node first = node.root().first_child();
    return first.type() == pugi::node_pi && std::string_view(first.name()) == Mark;
}

} // namespace kelo::json_document
