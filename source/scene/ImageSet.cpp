#include <kelo/scene/ImageSet.hpp>

#include <kelo/scene/Image.hpp>
#include <kelo/scene/isometric_sorter.hpp>

#include <algorithm>

namespace kelo {
namespace {

/// Every set alive, by number: a membership names its set in 4 bytes instead of a pointer's 8.
std::vector<ImageSet*>& registry() {
    static std::vector<ImageSet*> sets;
    return sets;
}

/// The membership lists of the images that several sets hold, by number; a list let go of is
/// left empty for the next image. `free` has room for every list, so that letting one go never
/// allocates.
struct Lists {
    std::vector<std::vector<ImageSet::Membership>> lists;
    std::vector<std::uint32_t> free;
};

Lists& lists() {
    static Lists all;
    return all;
}

/// A run's priority in the tree: a bijective scramble of its index, so that the tree stays
/// balanced whatever the order in which images come, and priorities never tie.
std::uint32_t priority(std::uint32_t index) {
    index ^= index >> 16;
    index *= 0x85EBCA6Bu;
    index ^= index >> 13;
    index *= 0xC2B2AE35u;
    index ^= index >> 16;
    return index;
}

bool drawnBefore(const Image* a, const Image* b) {
    return isometric_sorter()(*a, *b);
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
    // Whatever can throw comes first. Every run but the last is at least half full, so room for
    // this many runs is all that the images can ever take up: reserved now, it spares a moved
    // image any allocation, and the pages of runs never used are never touched.
    const std::size_t most = (m_size + 1) / Half + 2;
    if (m_runs.capacity() < most) {
        m_runs.reserve(std::max(most, 2 * m_runs.capacity()));
    }
    Join(image, Membership{m_id, None});
    Find(image, m_id)->run = place(image);
    ++m_size;
}

void ImageSet::erase(const Image& image) noexcept {
    const Membership* const held = Find(image, m_id);
    if (held == nullptr) {
        return;
    }
    const std::uint32_t run = held->run;
    Unjoin(image, m_id);
    take(run, image);
    --m_size;
}

void ImageSet::clear() noexcept {
    for (const Run& run : m_runs) {
        for (std::uint32_t i = 0; i < run.count; ++i) {
            Unjoin(*run.images[i], m_id);
        }
    }
    m_runs = {};
    m_root = None;
    m_free = None;
    m_size = 0;
}

void ImageSet::Unsort(const Image& image) noexcept {
    for (const Membership held : Memberships(image)) {
        registry()[held.set]->take(held.run, image);
    }
}

void ImageSet::Sort(const Image& image) noexcept {
    for (Membership& held : Memberships(image)) {
        held.run = registry()[held.set]->place(image);
    }
}

// The address is the order's last key: the image may take another place among those at its
// position.
void ImageSet::Moved(const Image& image, const Image& from) noexcept {
    for (Membership& held : Memberships(image)) {
        ImageSet& set = *registry()[held.set];
        set.take(held.run, from);
        held.run = set.place(image);
    }
}

void ImageSet::Leave(const Image& image) noexcept {
    while (!Memberships(image).empty()) {
        registry()[Memberships(image).front().set]->erase(image);
    }
}

std::span<ImageSet::Membership> ImageSet::Memberships(const Image& image) noexcept {
    Membership& head = image.m_sets;
    if (head.set == None) {
        return {};
    }
    if (head.set == Several) {
        return lists().lists[head.run];
    }
    return {&head, 1};
}

ImageSet::Membership* ImageSet::Find(const Image& image, std::uint32_t set) noexcept {
    for (Membership& held : Memberships(image)) {
        if (held.set == set) {
            return &held;
        }
    }
    return nullptr;
}

void ImageSet::Join(const Image& image, Membership membership) {
    Membership& head = image.m_sets;
    if (head.set == None) {
        head = membership;
        return;
    }
    Lists& all = lists();
    if (head.set == Several) {
        all.lists[head.run].push_back(membership);
        return;
    }
    // A second set: the image's memberships move to a list of their own.
    if (all.free.empty()) {
        all.free.reserve(all.lists.size() + 1);
        all.lists.emplace_back();
        all.free.push_back(static_cast<std::uint32_t>(all.lists.size() - 1));
    }
    const std::uint32_t list = all.free.back();
    all.lists[list] = {head, membership};
    all.free.pop_back();
    head = Membership{Several, list};
}

void ImageSet::Unjoin(const Image& image, std::uint32_t set) noexcept {
    Membership& head = image.m_sets;
    if (head.set == set) {
        head = Membership{};
        return;
    }
    if (head.set != Several) {
        return;
    }
    Lists& all = lists();
    std::vector<Membership>& list = all.lists[head.run];
    std::erase_if(list, [&](const Membership& held) { return held.set == set; });
    if (list.size() == 1) {
        all.free.push_back(head.run);
        head = list.front();
        list.clear();
    }
}

std::uint32_t ImageSet::place(const Image& image) noexcept {
    if (m_root == None) {
        const std::uint32_t run = newRun();
        at(run).count = 1;
        at(run).images[0] = &image;
        attach(m_root, run);
        return run;
    }
    // The last run whose first image does not come after `image`; the first run when every run's
    // does.
    std::uint32_t target = None;
    std::uint32_t next = None;
    for (std::uint32_t run = m_root; run != None;) {
        if (drawnBefore(&image, at(run).images[0])) {
            next = run;
            run = at(run).left;
        } else {
            target = run;
            run = at(run).right;
        }
    }
    const bool lastRun = next == None;
    if (target == None) {
        target = next;
    }
    Run* into = &at(target);
    auto place = static_cast<std::uint32_t>(std::upper_bound(into->images.begin(),
                                                             into->images.begin() + into->count,
                                                             &image, drawnBefore) -
                                            into->images.begin());
    std::uint32_t split = None;
    if (into->count == Capacity) {
        // A full run gives its second half to a new one; at the end of the order, as when
        // images come in order, the new one starts with the image alone, so that runs filled in
        // order stay full.
        split = newRun();
        // Again: should the reserved room ever fall short, the runs have moved.
        into = &at(target);
        Run& second = at(split);
        const std::uint32_t keep = lastRun && place == Capacity ? Capacity : Half;
        std::copy(into->images.begin() + keep, into->images.end(), second.images.begin());
        second.count = Capacity - keep;
        into->count = keep;
        for (std::uint32_t i = 0; i < second.count; ++i) {
            Find(*second.images[i], m_id)->run = split;
        }
        if (place >= keep) {
            target = split;
            place -= keep;
            into = &second;
        }
    }
    std::copy_backward(into->images.begin() + place, into->images.begin() + into->count,
                       into->images.begin() + into->count + 1);
    into->images[place] = &image;
    ++into->count;
    if (split != None) {
        attach(m_root, split);
    }
    return target;
}

void ImageSet::take(std::uint32_t run, const Image& image) noexcept {
    Run& from = at(run);
    const auto end = from.images.begin() + from.count;
    const auto held = std::find(from.images.begin(), end, &image);
    std::copy(held + 1, end, held);
    --from.count;
    if (from.count == 0) {
        detach(m_root, run, image);
        freeRun(run);
        return;
    }
    if (from.count >= Half) {
        return;
    }
    // Below half full, a run that is not the last joins the next one, or takes images from it
    // until both are half full.
    const Image* const key = from.images[0];
    std::uint32_t next = None;
    for (std::uint32_t node = m_root; node != run;) {
        if (drawnBefore(key, at(node).images[0])) {
            next = node;
            node = at(node).left;
        } else {
            node = at(node).right;
        }
    }
    for (std::uint32_t above = at(run).right; above != None; above = at(above).left) {
        next = above;
    }
    if (next == None) {
        return;
    }
    Run& second = at(next);
    if (from.count + second.count <= Capacity) {
        absorb(run, next);
        return;
    }
    const std::uint32_t moved = (second.count - from.count) / 2;
    std::copy(second.images.begin(), second.images.begin() + moved,
              from.images.begin() + from.count);
    std::copy(second.images.begin() + moved, second.images.begin() + second.count,
              second.images.begin());
    for (std::uint32_t i = 0; i < moved; ++i) {
        Find(*from.images[from.count + i], m_id)->run = run;
    }
    from.count += moved;
    second.count -= moved;
}

void ImageSet::absorb(std::uint32_t into, std::uint32_t from) noexcept {
    Run& first = at(into);
    Run& second = at(from);
    detach(m_root, from, *second.images[0]);
    std::copy(second.images.begin(), second.images.begin() + second.count,
              first.images.begin() + first.count);
    for (std::uint32_t i = 0; i < second.count; ++i) {
        Find(*second.images[i], m_id)->run = into;
    }
    first.count += second.count;
    freeRun(from);
}

// Within the room that `insert` reserved: runs never move while a place is found.
std::uint32_t ImageSet::newRun() noexcept {
    if (m_free != None) {
        const std::uint32_t run = m_free;
        m_free = at(run).left;
        at(run).left = None;
        return run;
    }
    m_runs.emplace_back();
    return static_cast<std::uint32_t>(m_runs.size() - 1);
}

void ImageSet::freeRun(std::uint32_t run) noexcept {
    at(run).left = m_free;
    at(run).right = None;
    at(run).count = 0;
    m_free = run;
}

bool ImageSet::before(std::uint32_t a, std::uint32_t b) const noexcept {
    return drawnBefore(at(a).images[0], at(b).images[0]);
}

void ImageSet::attach(std::uint32_t& tree, std::uint32_t run) noexcept {
    if (tree == None) {
        at(run).left = None;
        at(run).right = None;
        tree = run;
    } else if (priority(run) > priority(tree)) {
        split(tree, run, at(run).left, at(run).right);
        tree = run;
    } else {
        attach(before(run, tree) ? at(tree).left : at(tree).right, run);
    }
}

void ImageSet::detach(std::uint32_t& tree, std::uint32_t run, const Image& key) noexcept {
    if (tree == run) {
        tree = merge(at(run).left, at(run).right);
    } else {
        detach(drawnBefore(&key, at(tree).images[0]) ? at(tree).left : at(tree).right, run, key);
    }
}

void ImageSet::split(std::uint32_t tree, std::uint32_t run, std::uint32_t& left,
                     std::uint32_t& right) noexcept {
    if (tree == None) {
        left = None;
        right = None;
    } else if (before(tree, run)) {
        left = tree;
        split(at(tree).right, run, at(tree).right, right);
    } else {
        right = tree;
        split(at(tree).left, run, left, at(tree).left);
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
