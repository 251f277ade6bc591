// A generated label web, as a series of camera pictures of one print repeat each: flawless ones, then each planted
// defect in turn with clean pictures behind it. The same settings always give the same pictures, and the same seed
// the same camera: a web with other faults can take the place of another one picture for picture.
#pragma once

#include "examples/press/labelweb/artwork.hpp"
#include "examples/press/labelweb/camera.hpp"

#include <filesystem>

namespace labelweb {

struct Settings {
    int width = int(sheetWidth); ///< pixels
    int height = int(sheetHeight);
    uint32_t seed = 1;
    int good = Camera::cycle; ///< flawless pictures at the start
    bool flawless = false;    ///< no pictures after those
    int lasting = 4;          ///< pictures that show each defect
    int gap = 3;              ///< clean pictures after each defect
    Faults faults;            ///< in every picture
};

struct Planted {
    const Defect& defect;
    int firstPicture;
    int x0, y0, x1, y1; ///< in that picture; x1 and y1 lie one past the defect
};

class LabelWeb {
public:
    /// Throws std::invalid_argument for settings out of range.
    explicit LabelWeb(const Settings& settings);

    int pictureCount() const;
    const std::vector<Planted>& planted() const { return mPlanted; }
    /// What the functions of the press measure, in pixels of the print, before the camera moves it.
    const std::vector<Element>& layout() const { return mLayout; }
    /// Any index from 0 on; past the count the pictures are clean. May be called on several threads.
    pixkit::bgr8_image_t picture(int index) const;

    /// "web0007.png"
    static std::string fileName(int index);
    /// Writes all pictures, planted.csv and layout.csv, and removes the further pictures of an earlier, longer run.
    void write(const std::filesystem::path& folder) const;

private:
    void writePictures(const std::filesystem::path& folder) const;
    void writePlanted(const std::filesystem::path& file) const;
    void writeLayout(const std::filesystem::path& file) const;

    Settings mSettings;
    Camera mCamera;
    pixkit::bgr8_image_t mPrint;
    std::vector<Planted> mPlanted;
    std::vector<Element> mLayout;
};

} // namespace labelweb
