#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelo {

class Image;

/// Images in isometric order (`isometric_sorter`) that stays right by itself: an image that moves,
/// changes depth or is moved to another address takes its new place at once, in O(log n), and one
/// that is destroyed leaves; a set destroyed first leaves its images as they were. Holds each
/// image once, by address. One thread only, like everything that draws.
class ImageSet {
public:
    /// Where an image is held: a set and the run of the set that holds it. An image held by
    /// several sets has `set` == Several, and `run` names the list of its memberships.
    struct Membership {
        std::uint32_t set = None;
        std::uint32_t run = None;
    };

    ImageSet();
    ~ImageSet();

    ImageSet(const ImageSet&) = delete; // images point back at their sets
    ImageSet& operator=(const ImageSet&) = delete;

    /// Holds `image` at its place in the order; nothing when it is held already.
    void insert(const Image& image);
    /// Lets go of `image`; nothing when it is not held.
    void erase(const Image& image) noexcept;
    /// Lets go of every image.
    void clear() noexcept;
    std::size_t size() const { return m_size; }
    bool contains(const Image& image) const { return Find(image, m_id) != nullptr; }

    /// Calls `visit` with each run of the images held, a span of consecutive images of the
    /// order, first to last.
    template <typename Visit>
    void forEachRun(Visit&& visit) const {
        walk(m_root, visit);
    }

private:
    // An image tells its sets when its place, its address or its life changes.
    friend class Image;

    static constexpr std::uint32_t None = 0xFFFFFFFF;
    static constexpr std::uint32_t Several = 0xFFFFFFFE;

    /// Takes `image` out of the order of every set that holds it, before its place changes.
    static void Unsort(const Image& image) noexcept;
    /// Puts `image` back into the order of every set that holds it, by its new place.
    static void Sort(const Image& image) noexcept;
    /// `image` has taken over the memberships of `from`, which is still alive and unchanged: the
    /// sets that held that one hold `image` instead.
    static void Moved(const Image& image, const Image& from) noexcept;
    /// Every set that holds `image` lets go of it.
    static void Leave(const Image& image) noexcept;

    /// The memberships of `image`, one for each set that holds it.
    static std::span<Membership> Memberships(const Image& image) noexcept;
    /// The membership of `image` in set `set`; null when that set does not hold it.
    static Membership* Find(const Image& image, std::uint32_t set) noexcept;
    /// Adds `membership` to those of `image`.
    static void Join(const Image& image, Membership membership);
    /// Drops the membership of `image` in set `set`, if it has one.
    static void Unjoin(const Image& image, std::uint32_t set) noexcept;

    /// A run holds up to 62 consecutive images of the order, so that it fills 512 bytes.
    static constexpr std::uint32_t Capacity = 62;
    static constexpr std::uint32_t Half = Capacity / 2;

    /// Consecutive images of the order, and the run's children in the tree of runs, which orders
    /// the runs by their images (in the free list, `left` is the next free run). A run's priority
    /// in the tree is a scramble of its index.
    struct Run {
        std::uint32_t left = None;
        std::uint32_t right = None;
        std::uint32_t count = 0;
        std::array<const Image*, Capacity> images{};
    };

    template <typename Visit>
    void walk(std::uint32_t run, Visit& visit) const {
        while (run != None) {
            const Run& held = at(run);
            walk(held.left, visit);
            visit(std::span<const Image* const>(held.images.data(), held.count));
            run = held.right;
        }
    }

    /// Puts `image` in its place in the runs and returns the run that holds it.
    std::uint32_t place(const Image& image) noexcept;
    /// Takes `image` out of run `run`, then lets an empty run go and has one that is less than
    /// half full, but not the last, share with the next.
    void take(std::uint32_t run, const Image& image) noexcept;
    /// Moves the images of run `from` to the end of run `into`, its neighbour before it, and lets
    /// `from` go.
    void absorb(std::uint32_t into, std::uint32_t from) noexcept;
    std::uint32_t newRun() noexcept;
    void freeRun(std::uint32_t run) noexcept;

    bool before(std::uint32_t a, std::uint32_t b) const noexcept;
    void attach(std::uint32_t& tree, std::uint32_t run) noexcept;
    /// Takes run `run` out of `tree`; `key` is an image of the run, or one it just let go of.
    void detach(std::uint32_t& tree, std::uint32_t run, const Image& key) noexcept;
    /// Splits `tree` into the runs before `run` and those after it.
    void split(std::uint32_t tree, std::uint32_t run, std::uint32_t& left,
               std::uint32_t& right) noexcept;
    /// Joins two trees whose runs of `left` all come before those of `right`.
    std::uint32_t merge(std::uint32_t left, std::uint32_t right) noexcept;

    Run& at(std::uint32_t run) { return m_runs[run]; }
    const Run& at(std::uint32_t run) const { return m_runs[run]; }

    // Runs are named by index, so that memberships are small.
    std::vector<Run> m_runs;
    std::uint32_t m_root = None;
    std::uint32_t m_free = None;
    std::uint32_t m_id = None; // this set's number in the memberships
    std::size_t m_size = 0;
};

} // namespace kelo
