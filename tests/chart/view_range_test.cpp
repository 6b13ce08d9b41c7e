// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/view_range.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "chart/chart_data.h"

namespace nevo {
namespace {

using Range = std::pair<double, double>;

Range InView(const ViewRange& view) { return {view.First(), view.Last()}; }

// Frames 1 to 101 on the frame axis, and 100 samples from 1,000 s to
// 2,000 s on a time axis.
constexpr ViewRange::Data kFrames{1, 101, 101, ChartAxis::kFrameNumber};
constexpr ViewRange::Data kTimes{1000, 2000, 100, ChartAxis::kReceptionTime};

// Zooming keeps the point under the pointer where it is, stops at a few
// samples and at the whole data, and no zoom or pan leaves the data.
TEST(ViewRange, ZoomsAndPansWithinTheData) {
  const struct {
    const char* what;
    ViewRange::Data data;
    Range start;
    std::function<void(ViewRange&)> move;
    Range expected;
  } cases[] = {
      {"zoom in about the middle", kFrames, {1, 101}, [](ViewRange& v) { ASSERT_TRUE(v.ZoomAt(51, 0.5)); }, {26, 76}},
      {"zoom in about a point a fifth across", kFrames, {1, 101}, [](ViewRange& v) { ASSERT_TRUE(v.ZoomAt(21, 0.5)); },
       {11, 61}},
      {"zoom in stops at eight frames", kFrames, {1, 101}, [](ViewRange& v) { ASSERT_TRUE(v.ZoomAt(51, 1e-6)); },
       {47, 55}},
      {"zoom in on a time axis stops at eight samples' share of the data", kTimes, {1000, 2000},
       [](ViewRange& v) { ASSERT_TRUE(v.ZoomAt(1500, 1e-6)); }, {1460, 1540}},
      {"zoom out stops at the whole data", kFrames, {26, 76}, [](ViewRange& v) { ASSERT_TRUE(v.ZoomAt(51, 10)); },
       {1, 101}},
      {"zoom out near the start is held at the start", kFrames, {1, 51},
       [](ViewRange& v) { ASSERT_TRUE(v.ZoomAt(51, 1.5)); }, {1, 76}},
      {"zoom out near the end is held at the end", kFrames, {51, 101},
       [](ViewRange& v) { ASSERT_TRUE(v.ZoomAt(51, 1.5)); }, {26, 101}},
      {"pan", kFrames, {11, 61}, [](ViewRange& v) { v.PanBy(-5.5); }, {5.5, 55.5}},
      {"pan past the start is held there", kFrames, {11, 61}, [](ViewRange& v) { v.PanBy(-100); }, {1, 51}},
      {"pan past the end is held there", kFrames, {11, 61}, [](ViewRange& v) { v.PanBy(100); }, {51, 101}},
      {"a view wider than the data shows the data", kFrames, {1, 101}, [](ViewRange& v) { v.Show(-50, 300); },
       {1, 101}},
      {"a view outside the data moves inside", kFrames, {1, 101}, [](ViewRange& v) { v.Show(200, 210); }, {91, 101}},
      {"show everything", kFrames, {30, 40}, [](ViewRange& v) { v.ShowAll(); }, {1, 101}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewRange view;
    view.SetData(c.data);
    view.Show(c.start.first, c.start.second);
    ASSERT_EQ(InView(view), c.start);
    c.move(view);
    EXPECT_EQ(InView(view), c.expected);
    EXPECT_EQ(view.ShowsAll(), c.expected == Range(c.data.low, c.data.high));
  }
}

// New data after a view: the end is followed only by a view at the end.
TEST(ViewRange, FollowsTheEndWhileTheViewIsAtIt) {
  constexpr ViewRange::Data kNone{};
  const ViewRange::Data first_100{1, 100, 100, ChartAxis::kFrameNumber};
  const ViewRange::Data first_110{1, 110, 110, ChartAxis::kFrameNumber};
  const ViewRange::Data first_50{1, 50, 50, ChartAxis::kFrameNumber};
  const struct {
    const char* what;
    ViewRange::Data before;
    Range view;
    ViewRange::Data after;
    Range expected;
  } cases[] = {
      {"all of it: all of it again", first_100, {1, 100}, first_110, {1, 110}},
      {"the end: the end, as wide", first_100, {61, 100}, first_110, {71, 110}},
      {"moved away from the end: stays", first_100, {31, 70}, first_110, {31, 70}},
      {"the end of data that did not grow: stays", first_100, {61, 100}, first_100, {61, 100}},
      {"beyond data that shrank: held at its end", first_100, {61, 100}, first_50, {11, 50}},
      {"no data before: the new data whole", kNone, {0, 1}, first_110, {1, 110}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewRange view;
    view.SetData(c.before);
    view.Show(c.view.first, c.view.second);
    ASSERT_EQ(InView(view), c.view);
    view.SetData(c.after);
    view.FollowTheEnd(c.before);
    EXPECT_EQ(InView(view), c.expected);
  }

  // A log that grows frame by frame: followed while the view stays at the
  // end, no longer once panned away.
  ViewRange view;
  ViewRange::Data data{1, 100, 100, ChartAxis::kFrameNumber};
  view.SetData(data);
  view.Show(81, 100);
  const auto grow = [&view, &data] {
    const ViewRange::Data before = data;
    data.high += 1;
    data.points += 1;
    view.SetData(data);
    view.FollowTheEnd(before);
  };
  grow();
  grow();
  EXPECT_EQ(InView(view), Range(83, 102));
  view.PanBy(-10);
  grow();
  grow();
  EXPECT_EQ(InView(view), Range(73, 92));
}

// Without data, or with one x, there is nothing to zoom: the view shows a
// unit around it.
TEST(ViewRange, EmptyAndOnePointData) {
  ViewRange empty;
  EXPECT_EQ(InView(empty), Range(0, 1));
  EXPECT_TRUE(empty.ShowsAll());
  empty.ShowAll();
  EXPECT_EQ(InView(empty), Range(0, 1));
  EXPECT_FALSE(empty.ZoomAt(0.5, 0.5));
  EXPECT_EQ(InView(empty), Range(0, 1));

  ViewRange one;
  one.SetData({7, 7, 1, ChartAxis::kFrameNumber});
  one.ShowAll();
  EXPECT_EQ(InView(one), Range(6.5, 7.5));
  EXPECT_TRUE(one.ShowsAll());
  EXPECT_FALSE(one.ZoomAt(7, 0.5));
  EXPECT_EQ(InView(one), Range(6.5, 7.5));
}

// The data of several series: the first and last x of any, the most points
// of one; series without points count for nothing but their axis.
TEST(ViewRange, DataOfSeries) {
  std::vector<ChartSeries> series(3);
  series[0].points = {{5, 0, 1}, {9, 0, 2}};
  series[2].points = {{3, 0, 1}, {4, 0, 2}, {6, 0, 3}};
  const ViewRange::Data data = ViewRange::DataOf(series, ChartAxis::kOnBoardTime);
  EXPECT_EQ(Range(data.low, data.high), Range(3, 9));
  EXPECT_EQ(data.points, 3u);
  EXPECT_EQ(data.axis, ChartAxis::kOnBoardTime);
  EXPECT_TRUE(ViewRange::DataOf(std::vector<ChartSeries>(2), ChartAxis::kFrameNumber).Empty());
}

// The value axes: zoomed about the value a share of the way up, which stays
// there, and moved by a share of their span.
TEST(ViewRange, ValueRangesZoomAndMove) {
  EXPECT_EQ(ViewRange::ZoomedAbout({0, 10}, 0.25, 0.5), Range(1.25, 6.25));
  EXPECT_EQ(ViewRange::ZoomedAbout({-4, 4}, 1, 2), Range(-12, 4));
  EXPECT_EQ(ViewRange::Moved({0, 10}, 0.5), Range(5, 15));
  EXPECT_EQ(ViewRange::Moved({0, 10}, -0.25), Range(-2.5, 7.5));
}

}  // namespace
}  // namespace nevo
