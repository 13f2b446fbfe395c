/* The limit for a program of tavelon's kind on X11: the same XCB requests as one listing, in
 * the same two pipelined batches, from an ordinary dynamically linked C program that prints
 * nothing. Build: cc -O2 probe.c $(pkg-config --cflags --libs xcb xcb-randr) */
#include <stdlib.h>
#include <string.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

int main(void) {
  int screen_number = 0;
  xcb_connection_t *c = xcb_connect(NULL, &screen_number);
  /* A failed connect shows only in the connection's error state, so it is checked before any
     request is sent. */
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  /* This steps the root iterator forward to the screen number that xcb_connect filled in. With a
     display of 2 screens and screen_number 1, it makes one step. A number past the last screen
     empties the iterator, and the next line stops there. */
  for (; screens.rem > 0 && screen_number > 0; --screen_number) xcb_screen_next(&screens);
  if (screens.rem == 0) return 1;
  const xcb_window_t root = screens.data->root;
  /* RandR's presence is settled before the batches are sent, because every request below belongs
     to that extension. */
  const xcb_query_extension_reply_t *randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (randr == NULL || !randr->present) return 1;

  /* First batch: all seven requests go out before any reply is read, so one wait covers them all. */
  xcb_randr_query_version_cookie_t version = xcb_randr_query_version(c, 1, 4);
  xcb_randr_get_screen_size_range_cookie_t range = xcb_randr_get_screen_size_range(c, root);
  xcb_randr_get_screen_resources_current_cookie_t resources_cookie = xcb_randr_get_screen_resources_current(c, root);
  xcb_randr_get_output_primary_cookie_t primary = xcb_randr_get_output_primary(c, root);
  xcb_get_geometry_cookie_t geometry = xcb_get_geometry(c, root);
  xcb_randr_get_providers_cookie_t providers_cookie = xcb_randr_get_providers(c, root);
  xcb_query_extension_cookie_t xwayland = xcb_query_extension(c, 8, "XWAYLAND");
  free(xcb_randr_query_version_reply(c, version, NULL));
  free(xcb_randr_get_screen_size_range_reply(c, range, NULL));
  xcb_randr_get_screen_resources_current_reply_t *resources =
      xcb_randr_get_screen_resources_current_reply(c, resources_cookie, NULL);
  free(xcb_randr_get_output_primary_reply(c, primary, NULL));
  free(xcb_get_geometry_reply(c, geometry, NULL));
  xcb_randr_get_providers_reply_t *providers = xcb_randr_get_providers_reply(c, providers_cookie, NULL);
  free(xcb_query_extension_reply(c, xwayland, NULL));
  /* resources is checked only after every cookie's reply has been collected. Without its outputs
     and CRTCs, the second batch has nothing to ask. */
  if (resources == NULL) return 1;

  const int outputs = xcb_randr_get_screen_resources_current_outputs_length(resources);
  const int crtcs = xcb_randr_get_screen_resources_current_crtcs_length(resources);
  /* If there is no providers reply, no provider is queried. */
  const int provider_count = providers ? xcb_randr_get_providers_providers_length(providers) : 0;
  /* The configuration timestamp is passed with each output, CRTC and provider query. This ties
     their answers to the configuration that the resources reply described. */
  const xcb_timestamp_t timestamp = resources->config_timestamp;
  /* The +1 keeps calloc from being asked for zero elements when a count is 0. */
  xcb_randr_get_output_info_cookie_t *output_cookies = calloc((size_t)outputs + 1, sizeof *output_cookies);
  xcb_randr_get_crtc_info_cookie_t *crtc_cookies = calloc((size_t)crtcs + 1, sizeof *crtc_cookies);
  xcb_randr_get_panning_cookie_t *panning_cookies = calloc((size_t)crtcs + 1, sizeof *panning_cookies);
  xcb_randr_get_provider_info_cookie_t *provider_cookies = calloc((size_t)provider_count + 1, sizeof *provider_cookies);
  /* Second batch: every output, CRTC, panning and provider request is sent before the first of
     their replies is read. */
  for (int i = 0; i < outputs; ++i)
    output_cookies[i] = xcb_randr_get_output_info(c, xcb_randr_get_screen_resources_current_outputs(resources)[i], timestamp);
  for (int i = 0; i < crtcs; ++i)
    crtc_cookies[i] = xcb_randr_get_crtc_info(c, xcb_randr_get_screen_resources_current_crtcs(resources)[i], timestamp);
  for (int i = 0; i < crtcs; ++i)
    panning_cookies[i] = xcb_randr_get_panning(c, xcb_randr_get_screen_resources_current_crtcs(resources)[i]);
  for (int i = 0; i < provider_count; ++i)
    provider_cookies[i] = xcb_randr_get_provider_info(c, xcb_randr_get_providers_providers(providers)[i], timestamp);
  /* Replies are collected in an order other than the sending order, with outputs last. xcb holds
     each reply until its cookie asks for it. */
  for (int i = 0; i < crtcs; ++i) free(xcb_randr_get_crtc_info_reply(c, crtc_cookies[i], NULL));
  for (int i = 0; i < crtcs; ++i) free(xcb_randr_get_panning_reply(c, panning_cookies[i], NULL));
  for (int i = 0; i < provider_count; ++i) free(xcb_randr_get_provider_info_reply(c, provider_cookies[i], NULL));
  for (int i = 0; i < outputs; ++i) free(xcb_randr_get_output_info_reply(c, output_cookies[i], NULL));
  xcb_disconnect(c);
  return 0;
}
