#include <kelo/scene/ImageSet.hpp>

#include <kelo/scene/Image.hpp>
#include <kelo/scene/isometric_sorter.hpp>

namespace kelo {
namespace {

/// Every set alive, by number: a membership names its set in 4 bytes instead of a pointer's 8.
std::vector<ImageSet*>& registry() {
    static std::vector<ImageSet*> sets;
    return sets;
}

/// A node's priority in the tree: a bijective scramble of its index, so that the tree stays
/// balanced whatever the order in which images come, and priorities never tie.
std::uint32_t priority(std::uint32_t index) {
    index ^= index >> 16;
    index *= 0x85EBCA6Bu;
    index ^= index >> 13;
    index *= 0xC2B2AE35u;
    index ^= index >> 16;
    return index;
}

} // namespace

ImageSet::ImageSet() {
    std::vector<ImageSet*>& sets = registry();
    std::size_t free = 0;
    while (free < sets.size() && sets[free] != nullptr) {
        ++free;
    }
    if (free == sets.size()) {
        sets.push_back(this);
    }
    sets[free] = this;
    m_id = static_cast<std::uint32_t>(free);
}

ImageSet::~ImageSet() {
    clear();
    registry()[m_id] = nullptr;
}

void ImageSet::insert(const Image& image) {
    if (contains(image)) {
        return;
    }
    std::uint32_t node = m_free;
    if (node == None) {
        if (m_blocks.empty() || m_blocks.back().size() == BlockSize) {
            m_blocks.emplace_back().reserve(BlockSize);
        }
        node = static_cast<std::uint32_t>(((m_blocks.size() - 1) << BlockBits) +
                                          m_blocks.back().size());
        m_blocks.back().emplace_back();
    } else {
        m_free = at(node).left;
    }
    at(node) = Node{&image, None, None, image.m_sets};
    image.m_sets = Membership{m_id, node};
    attach(m_root, node);
    ++m_size;
}

void ImageSet::erase(const Image& image) {
    const std::uint32_t node = unlink(image);
    if (node == None) {
        return;
    }
    detach(m_root, node);
    at(node) = Node{nullptr, m_free, None, {}};
    m_free = node;
    --m_size;
}

void ImageSet::clear() {
    for (const std::vector<Node>& block : m_blocks) {
        for (const Node& node : block) {
            if (node.image != nullptr) {
                unlink(*node.image);
            }
        }
    }
    m_blocks.clear();
    m_root = None;
    m_free = None;
    m_size = 0;
}

bool ImageSet::contains(const Image& image) const {
    for (Membership held = image.m_sets; held.set != None;) {
        if (held.set == m_id) {
            return true;
        }
        held = registry()[held.set]->at(held.node).next;
    }
    return false;
}

void ImageSet::Unsort(const Image& image) noexcept {
    for (Membership held = image.m_sets; held.set != None;) {
        ImageSet& set = *registry()[held.set];
        set.detach(set.m_root, held.node);
        held = set.at(held.node).next;
    }
}

void ImageSet::Sort(const Image& image) noexcept {
    for (Membership held = image.m_sets; held.set != None;) {
        ImageSet& set = *registry()[held.set];
        set.attach(set.m_root, held.node);
        held = set.at(held.node).next;
    }
}

void ImageSet::Moved(const Image& image) noexcept {
    // The address is the order's last key: each node is found under the old one, then put back
    // under the new.
    for (Membership held = image.m_sets; held.set != None;) {
        ImageSet& set = *registry()[held.set];
        set.detach(set.m_root, held.node);
        set.at(held.node).image = &image;
        set.attach(set.m_root, held.node);
        held = set.at(held.node).next;
    }
}

void ImageSet::Leave(const Image& image) noexcept {
    while (image.m_sets.set != None) {
        registry()[image.m_sets.set]->erase(image);
    }
}

std::uint32_t ImageSet::unlink(const Image& image) noexcept {
    Membership* link = &image.m_sets;
    while (link->set != None) {
        Membership& next = registry()[link->set]->at(link->node).next;
        if (link->set == m_id) {
            const std::uint32_t node = link->node;
            *link = next;
            return node;
        }
        link = &next;
    }
    return None;
}

bool ImageSet::before(std::uint32_t a, std::uint32_t b) const noexcept {
    return isometric_sorter()(*at(a).image, *at(b).image);
}

void ImageSet::attach(std::uint32_t& tree, std::uint32_t node) noexcept {
    if (tree == None) {
        at(node).left = None;
        at(node).right = None;
        tree = node;
    } else if (priority(node) > priority(tree)) {
        split(tree, node, at(node).left, at(node).right);
        tree = node;
    } else {
        attach(before(node, tree) ? at(tree).left : at(tree).right, node);
    }
}

void ImageSet::detach(std::uint32_t& tree, std::uint32_t node) noexcept {
    if (tree == node) {
        tree = merge(at(node).left, at(node).right);
    } else {
        detach(before(node, tree) ? at(tree).left : at(tree).right, node);
    }
}

void ImageSet::split(std::uint32_t tree, std::uint32_t node, std::uint32_t& left,
                     std::uint32_t& right) noexcept {
    if (tree == None) {
        left = None;
        right = None;
    } else if (before(tree, node)) {
        left = tree;
        split(at(tree).right, node, at(tree).right, right);
    } else {
        right = tree;
        split(at(tree).left, node, left, at(tree).left);
    }
}

std::uint32_t ImageSet::merge(std::uint32_t left, std::uint32_t right) noexcept {
    if (left == None) {
        return right;
    }
    if (right == None) {
        return left;
    }
    if (priority(left) > priority(right)) {
        at(left).right = merge(at(left).right, right);
        return left;
    }
    at(right).left = merge(left, at(right).left);
    return right;
}

} // namespace kelo
