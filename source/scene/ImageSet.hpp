#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelo {

class Image;

/// Images in isometric order (`isometric_sorter`) that stays right by itself: an image that moves,
/// changes depth or is moved to another address takes its new place at once, in O(log n), and one
/// that is destroyed leaves; a set destroyed first leaves its images as they were. Holds each
/// image once, by address. One thread only, like everything that draws.
class ImageSet {
public:
    /// Where an image is held: a set and a node of it. Each image heads the list of its own,
    /// linked through the nodes.
    struct Membership {
        std::uint32_t set = None;
        std::uint32_t node = None;
    };

    ImageSet();
    ~ImageSet();

    ImageSet(const ImageSet&) = delete; // images point back at their sets
    ImageSet& operator=(const ImageSet&) = delete;

    /// Holds `image` at its place in the order; nothing when it is held already.
    void insert(const Image& image);
    /// Lets go of `image`; nothing when it is not held.
    void erase(const Image& image);
    /// Lets go of every image.
    void clear();
    std::size_t size() const { return m_size; }
    bool contains(const Image& image) const;

    /// Calls `visit` with each image held, first to last in the order.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        walk(m_root, visit);
    }

private:
    // An image tells its sets when its place, its address or its life changes.
    friend class Image;

    static constexpr std::uint32_t None = 0xFFFFFFFF;

    /// Takes `image` out of the order of every set that holds it, before its place changes.
    static void Unsort(const Image& image) noexcept;
    /// Puts `image` back into the order of every set that holds it, by its new place.
    static void Sort(const Image& image) noexcept;
    /// `image` has taken over the memberships of the image it was moved from, which is still
    /// alive and unchanged: the sets that held that one hold `image` instead.
    static void Moved(const Image& image) noexcept;
    /// Every set that holds `image` lets go of it.
    static void Leave(const Image& image) noexcept;

    /// One image held: its children in the tree (in the free list, `left` is the next free node)
    /// and the image's next membership. A node's priority in the tree is a scramble of its index.
    struct Node {
        const Image* image = nullptr;
        std::uint32_t left = None;
        std::uint32_t right = None;
        Membership next;
    };

    template <typename Visit>
    void walk(std::uint32_t node, Visit& visit) const {
        while (node != None) {
            walk(at(node).left, visit);
            visit(*at(node).image);
            node = at(node).right;
        }
    }

    /// The membership of `image` in this set, unlinked from the image's list; None when there is
    /// none.
    std::uint32_t unlink(const Image& image) noexcept;
    bool before(std::uint32_t a, std::uint32_t b) const noexcept;
    void attach(std::uint32_t& tree, std::uint32_t node) noexcept;
    void detach(std::uint32_t& tree, std::uint32_t node) noexcept;
    /// Splits `tree` into the nodes before `node` and those after it.
    void split(std::uint32_t tree, std::uint32_t node, std::uint32_t& left,
               std::uint32_t& right) noexcept;
    /// Joins two trees whose nodes of `left` all come before those of `right`.
    std::uint32_t merge(std::uint32_t left, std::uint32_t right) noexcept;

    static constexpr std::uint32_t BlockBits = 10;
    static constexpr std::uint32_t BlockSize = 1U << BlockBits; // nodes in a block

    Node& at(std::uint32_t node) { return m_blocks[node >> BlockBits][node & (BlockSize - 1)]; }
    const Node& at(std::uint32_t node) const {
        return m_blocks[node >> BlockBits][node & (BlockSize - 1)];
    }

    // Nodes are named by index, so that they are small, and kept in blocks that never move, so
    // that growing leaves no old copy of them behind.
    std::vector<std::vector<Node>> m_blocks;
    std::uint32_t m_root = None;
    std::uint32_t m_free = None;
    std::uint32_t m_id = None; // this set's number in the memberships
    std::size_t m_size = 0;
};

} // namespace kelo
