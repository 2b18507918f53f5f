/*
 * Tests ASX playlists from text to opened media. References are first picked out of playlist text,
 * then resolved to a local file that exists, and finally the media detector is given a playlist
 * and has to describe the file it names. The playlists and clips are written below the shared test
 * media folder, so relative references are looked up beside real files.
 */
#include "platform/media/asx_playlist.h"

#include <gtest/gtest.h>

#include "platform/media/media_detector.h"
#include "tests/platform/media/media_files.h"

namespace fs = std::filesystem;

TEST(AsxPlaylist, ReadsReferencesInOrder) {
  const char* text =
      "<ASX VERSION=\"3.0\">\n"
      "  <!-- <ref href=\"commented.wmv\"/> -->\n"
      "  <Entry><Title>a</Title><REF HREF = 'first.wmv' /></Entry>\n"
      "  <entry><ref href=\"a&amp;b.wmv\"></ref><reference href=\"not-a-ref.wmv\"/></entry>\n"
      "  <entry><ref\thref=plain.wmv/></entry>\n"
      "  <entry><ref nohref=\"x\"/><ref href=\"broken.wmv></entry>\n";
  // The commented reference, the other element, the "nohref" attribute and the value without a
  // closing quote all give nothing. Tag and attribute names match in any case, and "&amp;" is
  // decoded.
  EXPECT_EQ(AsxReferences(text), (std::vector<std::string>{"first.wmv", "a&b.wmv", "plain.wmv"}));
  EXPECT_TRUE(AsxReferences("").empty());
  // Text that ends inside an attribute yields no reference.
  EXPECT_TRUE(AsxReferences("<ref href=").empty());
}

TEST(AsxPlaylist, ResolvesToTheFirstLocalFileThatExists) {
  const fs::path folder = mediatest::Folder() / "asx";
  fs::create_directories(folder / "clips");
  mediatest::WriteFile("asx/clips/talk one.wmv", "x");
  mediatest::WriteFile("asx/abs.wmv", "x");
  const std::string abs = (folder / "abs.wmv").string();
  // An empty expected path means that the playlist must not resolve at all.
  const struct {
    const char* name;
    std::string refs;
    fs::path expected;
  } cases[] = {
      {"relative with backslash", "<ref href=\"http://h/a.wmv\"/><ref href=\"clips\\talk one.wmv\"/>",
       folder / "clips/talk one.wmv"},
      {"missing file skipped", "<ref href=\"gone.wmv\"/><ref href=\"" + abs + "\"/>", abs},
      {"file URL", "<ref href=\"file://" + (folder / "clips/talk%20one.wmv").string() + "\"/>",
       folder / "clips/talk one.wmv"},
      {"localhost URL", "<ref href=\"file://localhost" + abs + "\"/>", abs},
      {"other host", "<ref href=\"file://server" + abs + "\"/>", {}},
      {"network only", "<ref href=\"mms://h/a.wmv\"/><ref href=\"HTTP://h/b.wmv\"/>", {}},
      {"nested playlist skipped", "<ref href=\"inner.asx\"/>", {}},
      {"drive letter", "<ref href=\"C:\\clips\\talk.wmv\"/>", {}},
  };
  // The inner playlist exists and names a file that exists, so an empty result shows that nesting
  // is not followed, not that something was missing.
  mediatest::WriteFile("asx/inner.asx", "<ref href=\"abs.wmv\"/>");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same playlist is rewritten for each case, and its upper-case extension must be accepted
    // as well.
    const fs::path playlist = mediatest::WriteFile("asx/list.ASX", "<asx>" + c.refs + "</asx>");
    auto resolved = ResolveAsxPlaylist(playlist);
    if (c.expected.empty())
      EXPECT_FALSE(resolved);
    else
      EXPECT_EQ(resolved.value_or(""), c.expected);
  }
  EXPECT_FALSE(ResolveAsxPlaylist(folder / "none.asx"));
}

TEST(AsxPlaylist, TheDetectorDescribesTheReferencedFile) {
  testmedia::MediaSpec spec;
  spec.durationSeconds = 1;
  const fs::path media = mediatest::Media("listed.wmv", spec);
  // The reference is relative, so the playlist has to lie in the same folder as the media file.
  const fs::path playlist = mediatest::WriteFile("listed.asx", "<asx><entry><ref href=\"listed.wmv\"/></entry></asx>");
  MediaDet det;
  ASSERT_EQ(det.put_Filename(playlist), S_OK);
  LONG count = 0;
  ASSERT_EQ(det.get_OutputStreams(&count), S_OK);
  // One video and one audio stream, both from the clip, as the playlist itself holds no streams.
  EXPECT_EQ(count, 2);
  AM_MEDIA_TYPE type;
  ASSERT_EQ(det.get_StreamMediaType(&type), S_OK);
  EXPECT_EQ(type.videoInfo.bmiHeader.biWidth, 320);
  EXPECT_EQ(type.subtype, FourCCGuid(MakeFourCC('W', 'M', 'V', '2')));
  // The type has to be that of the clip's video and not the one that stands for a playlist.
  EXPECT_NE(type.subtype, MEDIASUBTYPE_Asf);
  // Time 0.5 lies within the one-second clip, so there is a frame to write.
  EXPECT_EQ(det.WriteBitmapBits(0.5, 89, 68, mediatest::Folder() / "listed.bmp"), S_OK);
}
