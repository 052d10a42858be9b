// Knob and switch strips: every frame drawn whole on a transparent ground, lit from above like the plate.
#include "tools/bitmaps/Bitmaps.h"

#include "framework/IBitmap.h"

#include <cmath>

namespace DravelinBitmaps
{
  namespace
  {
    // Frames are square, so this one value serves as both x and y of the knob's axis.
    constexpr double centre = knob_size / 2.0;
    constexpr double sweep_degrees = 135.0; // each side of the top
    // The radii nest: the cap ends at 20, the skirt at 25, the 5-pixel groove around this track
    // covers 30.5 to 35.5, and the ticks start at 36.2.
    constexpr double track_radius = 33.0;
    constexpr double skirt_radius = 25.0;
    constexpr double cap_radius = 20.0;
    constexpr uint64_t machining_seed = 0x6b6e6f62ull;


    double radians(double degrees)
    {
      return degrees * pi / 180.0;
    }

    // cairo measures from +x clockwise; the knob's angles are from the top, clockwise.
    double cairo_angle(double degrees)
    {
      // For example, -135 becomes -225, which is the lower left on screen because y grows
      // downwards, and 0 becomes -90, straight up.
      return radians(degrees - 90.0);
    }

    // cairo_arc adds full turns to an end angle that lies before the start, so a falling range
    // needs cairo_arc_negative. From 0 to -27 degrees, cairo_arc would go 333 degrees round the
    // other way. Centred knobs left of the middle take that branch.
    void arc_between(cairo_t* cr, double radius, double from_degrees, double to_degrees)
    {
      cairo_new_path(cr);
      if(to_degrees >= from_degrees)
      {
        cairo_arc(cr, centre, centre, radius, cairo_angle(from_degrees), cairo_angle(to_degrees));
      }
      else
      {
        cairo_arc_negative(cr, centre, centre, radius, cairo_angle(from_degrees), cairo_angle(to_degrees));
      }
    }

    void scale(cairo_t* cr)
    {
      // One path is stroked twice: 5 pixels of translucent black, then 3 of grey on top, which
      // leaves a dark rim one pixel wide on each side.
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      arc_between(cr, track_radius, -sweep_degrees, sweep_degrees);
      cairo_set_line_width(cr, 5.0);
      cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.55);
      cairo_stroke_preserve(cr);
      cairo_set_line_width(cr, 3.0);
      cairo_set_source_rgba(cr, 0.16, 0.17, 0.18, 1.0);
      cairo_stroke(cr);

      // Eleven ticks; the ends and the middle stand out.
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      for(int tick = 0; tick <= 10; ++tick)
      {
        // Ten steps of 27 degrees make up the 270-degree sweep: tick 0 lands at -135, tick 5 at
        // the top and tick 10 at 135.
        const double angle = cairo_angle(-sweep_degrees + tick * 27.0);
        const bool major = tick == 0 || tick == 5 || tick == 10;
        const double inner = 36.2;
        const double outer = major ? 38.8 : 38.0;
        cairo_move_to(cr, centre + inner * std::cos(angle), centre + inner * std::sin(angle));
        cairo_line_to(cr, centre + outer * std::cos(angle), centre + outer * std::sin(angle));
        cairo_set_line_width(cr, major ? 1.4 : 1.0);
        cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, major ? 0.75 : 0.40);
        cairo_stroke(cr);
      }
    }

    void value_arc(cairo_t* cr, double from_degrees, double to_degrees)
    {
      // Round caps would turn an arc of almost no length into a dot, so a knob at its starting
      // point gets no arc at all.
      if(std::abs(to_degrees - from_degrees) < 0.5)
      {
        return;
      }
      // The same arc is stroked three times, each narrower than the last: a faint 6.5-pixel glow,
      // the solid 3-pixel body and a pale 1-pixel core. The order matters, since each stroke
      // covers the middle of the one before.
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      arc_between(cr, track_radius, from_degrees, to_degrees);
      cairo_set_line_width(cr, 6.5);
      cairo_set_source_rgba(cr, accent.red, accent.green, accent.blue, 0.22);
      cairo_stroke_preserve(cr);
      cairo_set_line_width(cr, 3.0);
      cairo_set_source_rgb(cr, accent.red, accent.green, accent.blue);
      cairo_stroke_preserve(cr);
      cairo_set_line_width(cr, 1.0);
      cairo_set_source_rgba(cr, accent_core.red, accent_core.green, accent_core.blue, 0.8);
      cairo_stroke(cr);
    }

    void shadow(cairo_t* cr)
    {
      // Eight faint discs with radii from 24 to 29.6 fake a blur. Where all of them overlap the
      // opacity builds up to 1 - 0.93^8, about 0.44, and it fades in steps towards the outside.
      // The skirt is painted over the middle afterwards, and the shift of 2.5 leaves more of the
      // shadow showing below.
      for(int i = 0; i < 8; ++i)
      {
        cairo_new_path(cr);
        cairo_arc(cr, centre, centre + 2.5, skirt_radius + 0.8 * i - 1.0, 0.0, 2.0 * pi);
        cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.07);
        cairo_fill(cr);
      }
    }

    // The skirt turns with the knob: its knurls show the rotation even where the pointer is covered.
    void skirt(cairo_t* cr, double degrees)
    {
      cairo_new_path(cr);
      cairo_arc(cr, centre, centre, skirt_radius, 0.0, 2.0 * pi);
      const double top = centre - skirt_radius;
      const double bottom = centre + skirt_radius;
      paint_vertical(cr, top, bottom, {{0.0, 0.34, 0.35, 0.37, 1.0}, {1.0, 0.08, 0.08, 0.09, 1.0}});

      cairo_set_line_width(cr, 0.9);
      // 48 lines at 7.5 degrees close the circle, so the pattern repeats whenever the knob turns
      // by a multiple of 7.5. All the lines collect in one path that is stroked once after the
      // loop.
      for(int knurl = 0; knurl < 48; ++knurl)
      {
        const double angle = cairo_angle(degrees + knurl * 7.5);
        cairo_move_to(cr, centre + (cap_radius + 1.0) * std::cos(angle), centre + (cap_radius + 1.0) * std::sin(angle));
        cairo_line_to(cr, centre + (skirt_radius - 0.6) * std::cos(angle),
                      centre + (skirt_radius - 0.6) * std::sin(angle));
      }
      cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.35);
      cairo_stroke(cr);

      // The rim light does not turn with the knurls. Its 1-pixel stroke at radius 24.5 covers 24
      // to 25 and so stays inside the skirt's edge.
      cairo_new_path(cr);
      cairo_arc(cr, centre, centre, skirt_radius - 0.5, 0.0, 2.0 * pi);
      paint_vertical(cr, top, bottom, {{0.0, 1, 1, 1, 0.45}, {0.5, 1, 1, 1, 0.05}, {1.0, 0, 0, 0, 0.30}}, 1.0);
    }

    // Brightness of the spun-aluminium cap seen at a screen angle: two reflections across the cap,
    // the upper one the stronger, as turned metal shows them under a light from above.
    double cap_light(double degrees)
    {
      // The doubled angle gives two peaks half a turn apart, and the last term favours the upper
      // one: about 0.82 at -30 degrees against 0.70 at 150. The darkest parts come near 0.4, so
      // the values stay within the colour range even after the blue is raised by 2 %.
      const double a = radians(degrees);
      return 0.60 + 0.16 * std::cos(2.0 * (a - radians(-30.0))) + 0.07 * std::cos(a);
    }

    // Takes no angle, because the light stays still while the knob turns; only the skirt's knurls
    // and the pointer move.
    void cap(cairo_t* cr)
    {
      // An angular gradient as a fan of mesh patches, each from the centre to one slice of the rim.
      cairo_pattern_t* mesh = cairo_pattern_create_mesh();
      constexpr int slices = 90;
      // Each slice ends in a straight chord, which runs inside its circle. At 4 degrees a slice, a
      // reach of 21 brings the chord's middle to about 20.99, still outside the cap's 20, so the
      // circle filled below has no gaps at its rim.
      const double reach = cap_radius + 1.0;
      for(int i = 0; i < slices; ++i)
      {
        const double from = i * 360.0 / slices;
        const double to = (i + 1) * 360.0 / slices;
        const double l0 = cap_light(from);
        const double l1 = cap_light(to);
        // A patch needs four sides, so the triangle gets a last side of no length at the centre.
        // Corners 0 and 3 both lie there, and 1 and 2 on the rim. Colour depends only on the
        // angle, and neighbouring slices share the light on their common edge, so no seam shows.
        cairo_mesh_pattern_begin_patch(mesh);
        cairo_mesh_pattern_move_to(mesh, centre, centre);
        cairo_mesh_pattern_line_to(mesh, centre + reach * std::cos(cairo_angle(from)),
                                   centre + reach * std::sin(cairo_angle(from)));
        cairo_mesh_pattern_line_to(mesh, centre + reach * std::cos(cairo_angle(to)),
                                   centre + reach * std::sin(cairo_angle(to)));
        cairo_mesh_pattern_line_to(mesh, centre, centre);
        cairo_mesh_pattern_set_corner_color_rgb(mesh, 0, l0, l0, l0 * 1.02);
        cairo_mesh_pattern_set_corner_color_rgb(mesh, 1, l0, l0, l0 * 1.02);
        cairo_mesh_pattern_set_corner_color_rgb(mesh, 2, l1, l1, l1 * 1.02);
        cairo_mesh_pattern_set_corner_color_rgb(mesh, 3, l1, l1, l1 * 1.02);
        cairo_mesh_pattern_end_patch(mesh);
      }
      cairo_new_path(cr);
      cairo_arc(cr, centre, centre, cap_radius, 0.0, 2.0 * pi);
      cairo_set_source(cr, mesh);
      // The path is kept because it becomes the clip for the machining rings. The context holds
      // its own reference to the mesh, so ours can be dropped at once.
      cairo_fill_preserve(cr);
      cairo_pattern_destroy(mesh);

      // Machining rings: rotation-invariant, so every frame gets the same ones.
      cairo_save(cr);
      cairo_clip(cr);
      // The generator starts afresh from the same seed on each call; one shared between frames
      // would make the rings flicker as the knob turns.
      Noise noise(machining_seed);
      cairo_set_line_width(cr, 0.5);
      for(double r = 1.0; r < cap_radius; r += 0.5)
      {
        // The sign picks a white or a black ring and the size becomes its opacity, at most about
        // 0.12.
        const double strength = noise.normal() * 0.035;
        cairo_new_path(cr);
        cairo_arc(cr, centre, centre, r, 0.0, 2.0 * pi);
        if(strength > 0.0)
        {
          cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, strength);
        }
        else
        {
          cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, -strength);
        }
        cairo_stroke(cr);
      }
      cairo_restore(cr);

      // Chamfer: lit along the top, in shade at the bottom.
      cairo_new_path(cr);
      cairo_arc(cr, centre, centre, cap_radius - 0.6, 0.0, 2.0 * pi);
      paint_vertical(cr, centre - cap_radius, centre + cap_radius,
                     {{0.0, 1, 1, 1, 0.75}, {0.5, 1, 1, 1, 0.10}, {1.0, 0, 0, 0, 0.45}}, 1.2);

      cairo_new_path(cr);
      // This dark line covers radii 20 to 21, the seam between the cap and the start of the
      // knurls.
      cairo_arc(cr, centre, centre, cap_radius + 0.5, 0.0, 2.0 * pi);
      cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.55);
      cairo_set_line_width(cr, 1.0);
      cairo_stroke(cr);
    }

    // The pointer: a dark line cut into the light cap, with a lit lower lip, and a white mark on the
    // dark skirt beyond it, so that it reads on both.
    void pointer(cairo_t* cr, double degrees)
    {
      const double angle = cairo_angle(degrees);
      const double c = std::cos(angle);
      const double s = std::sin(angle);
      // dy moves the line down the screen, not along the pointer, so the lit lip lies below the
      // cut at whatever angle the knob stands.
      const auto line = [&](double inner, double outer, double dy) {
        cairo_new_path(cr);
        cairo_move_to(cr, centre + inner * c, centre + inner * s + dy);
        cairo_line_to(cr, centre + outer * c, centre + outer * s + dy);
      };
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      // The light copy goes first; the dark one then covers all but the 0.8 pixel that shows
      // beneath it.
      line(6.0, 17.5, 0.8);
      cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.55);
      cairo_set_line_width(cr, 2.6);
      cairo_stroke(cr);
      line(6.0, 17.5, 0.0);
      cairo_set_source_rgb(cr, 0.07, 0.07, 0.08);
      cairo_set_line_width(cr, 2.6);
      cairo_stroke(cr);
      line(20.8, 24.2, 0.0);
      cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.6);
      cairo_set_line_width(cr, 3.4);
      cairo_stroke_preserve(cr);
      cairo_set_source_rgb(cr, 0.98, 0.98, 0.98);
      cairo_set_line_width(cr, 1.8);
      cairo_stroke(cr);
    }

    void knob(cairo_t* cr, double value, bool centred)
    {
      // A value from 0 to 1 maps onto the sweep: 0 gives -135 degrees, 0.5 the top and 0.75 gives
      // 67.5. The parts are then painted from the bottom up, each one covering what lies below it,
      // so their order cannot change freely.
      const double degrees = -sweep_degrees + 2.0 * sweep_degrees * value;
      scale(cr);
      value_arc(cr, centred ? 0.0 : -sweep_degrees, degrees);
      shadow(cr);
      skirt(cr, degrees);
      cap(cr);
      pointer(cr, degrees);
    }

    // The body fills rows 0 to 11 of a frame, and the lit lip drawn last takes row 12.
    constexpr double switch_body_height = 12.0;
    constexpr double thumb_width = 22.0;

    void switch_frame(cairo_t* cr, bool on)
    {
      const double w = switch_width;
      const double h = switch_body_height;
      const double radius = h / 2.0;

      // Slot.
      cairo_new_path(cr);
      rounded_rectangle(cr, 0.0, 0.0, w, h, radius);
      paint_vertical(cr, 0.0, h, {{0.0, 0.04, 0.04, 0.05, 1.0}, {1.0, 0.15, 0.15, 0.16, 1.0}});

      // The lamp in the half the thumb leaves free: lit when on, a dark lens when off.
      const double lamp_left = on ? 3.0 : w - 3.0 - (w - thumb_width - 6.0);
      // The 6 pixels are a margin of 3 at the slot's end, the thumb's own margin of 1 and a gap of
      // 2. When off, the thumb spans 1 to 23 and the lamp starts at 25; when on, the layout is
      // mirrored.
      const double lamp_width = w - thumb_width - 6.0;
      cairo_new_path(cr);
      rounded_rectangle(cr, lamp_left, 3.0, lamp_width, h - 6.0, (h - 6.0) / 2.0);
      if(on)
      {
        // The path is kept so that the glow can be stroked along the lamp's outline, half of it
        // falling outside the lamp.
        paint_vertical(cr, 3.0, h - 3.0,
                       {{0.0, accent_core.red, accent_core.green, accent_core.blue, 1.0},
                        {1.0, accent.red, accent.green * 0.9, accent.blue, 1.0}},
                       0.0, true);
        cairo_set_source_rgba(cr, accent.red, accent.green, accent.blue, 0.35);
        cairo_set_line_width(cr, 2.0);
        cairo_stroke(cr);
      }
      else
      {
        cairo_set_source_rgb(cr, 0.20, 0.13, 0.07);
        cairo_fill(cr);
      }

      // Inner shadow along the top of the slot and its outline.
      cairo_new_path(cr);
      // The inset of half a pixel puts the 1-pixel stroke on whole pixels.
      rounded_rectangle(cr, 0.5, 0.5, w - 1.0, h - 1.0, radius - 0.5);
      paint_vertical(cr, 0.0, h, {{0.0, 0, 0, 0, 0.9}, {1.0, 0, 0, 0, 0.5}}, 1.0);

      // Thumb.
      const double thumb_left = on ? w - thumb_width - 1.0 : 1.0;
      cairo_new_path(cr);
      rounded_rectangle(cr, thumb_left, 1.0, thumb_width, h - 2.0, radius - 1.0);
      paint_vertical(cr, 1.0, h - 1.0,
                     {{0.0, 0.86, 0.87, 0.88, 1.0}, {0.5, 0.66, 0.67, 0.69, 1.0}, {1.0, 0.44, 0.45, 0.47, 1.0}}, 0.0,
                     true);
      cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.6);
      cairo_set_line_width(cr, 1.0);
      cairo_stroke(cr);
      // Grip: three grooves across the thumb.
      for(int groove = -1; groove <= 1; ++groove)
      {
        // Rounding down keeps the grooves on whole pixels, so they stay sharp. With the thumb at 1
        // the dark columns are 9, 12 and 15, each with a light column to its right.
        const double x = std::floor(thumb_left + thumb_width / 2.0) + 3.0 * groove;
        cairo_rectangle(cr, x, 3.0, 1.0, h - 6.0);
        cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.45);
        cairo_fill(cr);
        cairo_rectangle(cr, x + 1.0, 3.0, 1.0, h - 6.0);
        cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.45);
        cairo_fill(cr);
      }

      // The slot's lower lip catches the light.
      cairo_new_path(cr);
      // The width of 1 is still the one set for the thumb's outline. The line stops short of the
      // rounded ends, where the slot curves away from it.
      cairo_move_to(cr, radius, h + 0.5);
      cairo_line_to(cr, w - radius, h + 0.5);
      cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.16);
      cairo_stroke(cr);
    }
  }

  // Stacks the frames from top to bottom in one image, with the value rising from 0 in the first
  // to 1 in the last. A centred strip needs an odd number of frames to have one exactly at the
  // middle.
  Surface draw_knob_strip(int frames, bool centred)
  {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, knob_size, knob_size * frames));
    Context context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    for(int frame = 0; frame < frames; ++frame)
    {
      cairo_save(cr);
      // The clip keeps soft edges out of the neighbouring frames, and the shift lets the drawing
      // code work as if each frame began at 0. The restore undoes both, along with any line
      // settings left behind.
      cairo_rectangle(cr, 0, frame * knob_size, knob_size, knob_size);
      cairo_clip(cr);
      cairo_translate(cr, 0, frame * knob_size);
      // A single frame shows the value 0, which also avoids dividing by zero.
      knob(cr, frames > 1 ? frame / double(frames - 1) : 0.0, centred);
      cairo_restore(cr);
    }
    return surface;
  }

  Surface draw_switch_strip()
  {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, switch_width, switch_height));
    Context context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    for(int frame = 0; frame < switch_frames; ++frame)
    {
      // Frame 1 starts at row 14 (13.5 rounded); read from row 13 it shows one row lower, still whole.
      const int top = frame_top(frame, switch_height, switch_frames);
      cairo_save(cr);
      // Whole-number division: 13.5 rows a frame give a clip of 13, just enough for the body and
      // its lip.
      cairo_rectangle(cr, 0, top, switch_width, switch_height / switch_frames);
      cairo_clip(cr);
      cairo_translate(cr, 0, top);
      switch_frame(cr, frame == 1);
      cairo_restore(cr);
    }
    return surface;
  }
}
